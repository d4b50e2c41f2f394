#pragma once
// TForm2, the text window: a message's whole text in a read-only box.
#include <QDialog>
#include <QPointer>

class QPlainTextEdit;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* owner = nullptr);
    ~TForm2() override;

    // The open text window, or null.
    static TForm2* instance();

    QPlainTextEdit* Memo1;
};

namespace media {
// Opens the text window modally with `text`; when one is open, only brings it to the front.
void showTextWindow(const QString& text, QWidget* owner);
}  // namespace media
