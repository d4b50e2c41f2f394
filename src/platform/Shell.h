#pragma once
// "Open" through the desktop: a web address, a folder or a file with its default program,
// and the clipboard. In test mode the requests are recorded, not carried out.
#include <QString>
#include <QStringList>

namespace platform {

bool openUrl(const QString& url);         // web address
bool openLocalPath(const QString& path);  // a file or folder on this computer
void setClipboardText(const QString& text);

namespace test {
void recordShell(bool on);     // record instead of opening
QStringList& openedTargets();  // urls and paths, in request order
QString clipboardText();
}  // namespace test

}  // namespace platform
