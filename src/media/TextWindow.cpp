/*
 * TForm2 shows a message's text in a read-only box within a modal dialog. g_form2 tracks the
 * window that exists, so showTextWindow raises it instead of stacking a second one, and the window
 * is deleted after exec returns.
 */
#include "media/TextWindow.h"

#include "media/WindowFont.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {
// A QPointer, so instance() returns null once the window is deleted.
QPointer<TForm2> g_form2;
}

TForm2::TForm2(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("文字窗口"));
    resize(420, 300);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    // The scroll bar always shows, so its width does not change when the text grows.
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFont(media::windowFont(14));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
    g_form2 = this;
}

TForm2::~TForm2() = default;

TForm2* TForm2::instance() { return g_form2; }

namespace media {

void showTextWindow(const QString& text, QWidget* owner)
{
    if (TForm2* open = TForm2::instance()) {
        open->raise();
        open->activateWindow();
        return;
    }
    QPointer<TForm2> form = new TForm2(owner);
    form->Memo1->setPlainText(text);
    form->exec();
    delete form.data();  // freed when closed; null if its owner went first
}

}  // namespace media
