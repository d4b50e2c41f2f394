#pragma once
// Modal message boxes with the three captions the program uses. In test mode nothing is
// shown: each box is recorded so that a test can check what the user would have seen.
#include "platform/EngineError.h"

#include <QString>
#include <vector>

class QWidget;

namespace platform {

enum class BoxIcon { None, Information, Warning, Error };

struct ShownBox {
    BoxIcon icon;
    QString caption;
    QString text;
};

// A modal box with one OK button.
void showMessage(QWidget* parent, BoxIcon icon, const QString& caption, const QString& text);

// "警告" with the warning icon: a refusal.
void warn(QWidget* parent, const QString& text);
// "错误" with the error icon: a failure.
void fail(QWidget* parent, const QString& text);
// "提示" with the information icon: a notice.
void notify(QWidget* parent, const QString& text);
// "警告" with the warning icon and OK and Cancel buttons: true when OK is pressed.
// In test mode the box is recorded and answered from a queue (empty: Cancel).
bool warnOkCancel(QWidget* parent, const QString& text);

// The box for an error raised by the database engine or another library.
void showEngineError(QWidget* parent, const QString& engineText);

namespace test {
void recordBoxes(bool on);            // record instead of showing
std::vector<ShownBox>& shownBoxes();  // what was "shown", oldest first
void clearBoxes();
void pushOkCancel(bool ok);  // the next answer of warnOkCancel
}  // namespace test

}  // namespace platform
