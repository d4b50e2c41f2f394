/*
 * Opens web addresses and local paths through QDesktopServices and sets the clipboard. In test
 * mode the requests are only recorded, and openUrl and openLocalPath report success. recordShell
 * clears both records whenever it switches mode.
 */
#include "platform/Shell.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace platform {
namespace {
bool g_testMode = false;
QStringList g_opened;
QString g_clipboard;
}  // namespace

bool openUrl(const QString& url)
{
    if (g_testMode) {
        g_opened << url;
        return true;
    }
    return QDesktopServices::openUrl(QUrl(url));
}

bool openLocalPath(const QString& path)
{
    if (g_testMode) {
        g_opened << path;
        return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void setClipboardText(const QString& text)
{
    if (g_testMode) {
        g_clipboard = text;
        return;
    }
    // Skipped when the application yields no clipboard.
    if (QClipboard* clip = QGuiApplication::clipboard())
        clip->setText(text);
}

namespace test {
void recordShell(bool on)
{
    g_testMode = on;
    g_opened.clear();
    g_clipboard.clear();
}
QStringList& openedTargets() { return g_opened; }
QString clipboardText() { return g_clipboard; }
}  // namespace test

}  // namespace platform
