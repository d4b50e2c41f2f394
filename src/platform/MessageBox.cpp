/*
 * Shows modal boxes through QMessageBox, or in test mode appends each box to a recorded list and
 * answers OK/Cancel boxes from a queue of booleans. warn, fail, notify and showEngineError all go
 * through showMessage, so recording covers them. warnOkCancel records on its own because it needs
 * two buttons. The recorded list only grows until clearBoxes; recordBoxes does not empty it.
 */
#include "platform/MessageBox.h"

#include <QMessageBox>

namespace platform {
namespace {
bool g_testMode = false;
std::vector<ShownBox> g_shown;
std::vector<bool> g_okCancelAnswers;
}  // namespace

void showMessage(QWidget* parent, BoxIcon icon, const QString& caption, const QString& text)
{
    if (g_testMode) {
        g_shown.push_back({icon, caption, text});
        return;
    }
    // BoxIcon::None keeps NoIcon, so the box shows no icon.
    QMessageBox::Icon qicon = QMessageBox::NoIcon;
    switch (icon) {
    case BoxIcon::Information:
        qicon = QMessageBox::Information;
        break;
    case BoxIcon::Warning:
        qicon = QMessageBox::Warning;
        break;
    case BoxIcon::Error:
        qicon = QMessageBox::Critical;
        break;
    case BoxIcon::None:
        break;
    }
    QMessageBox box(qicon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

void warn(QWidget* parent, const QString& text) { showMessage(parent, BoxIcon::Warning, QStringLiteral("警告"), text); }
void fail(QWidget* parent, const QString& text) { showMessage(parent, BoxIcon::Error, QStringLiteral("错误"), text); }
void notify(QWidget* parent, const QString& text)
{
    showMessage(parent, BoxIcon::Information, QStringLiteral("提示"), text);
}

bool warnOkCancel(QWidget* parent, const QString& text)
{
    const QString caption = QStringLiteral("警告");
    if (g_testMode) {
        g_shown.push_back({BoxIcon::Warning, caption, text});
        // With no answer queued, the box counts as cancelled.
        if (g_okCancelAnswers.empty())
            return false;
        const bool ok = g_okCancelAnswers.front();
        // Answers are consumed oldest first.
        g_okCancelAnswers.erase(g_okCancelAnswers.begin());
        return ok;
    }
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    // Every result other than the OK button gives false.
    return box.exec() == QMessageBox::Ok;
}

// No separator is added; the prefix's trailing carriage return comes between the two texts.
void showEngineError(QWidget* parent, const QString& engineText) { fail(parent, engineErrorPrefix() + engineText); }

namespace test {
void recordBoxes(bool on) { g_testMode = on; }
std::vector<ShownBox>& shownBoxes() { return g_shown; }
void clearBoxes() { g_shown.clear(); }
void pushOkCancel(bool ok) { g_okCancelAnswers.push_back(ok); }
}  // namespace test

}  // namespace platform
