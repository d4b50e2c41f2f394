/*
 * Implements ButtonEdit, a read-only line edit beside a "…" tool button whose clicks are
 * re-emitted as buttonClicked. Also implements LinkLabel, an underlined label in the link colour
 * that emits clicked when the left button is released inside it.
 */
#include "app/SmallControls.h"

#include "app/AppLook.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

namespace app {

ButtonEdit::ButtonEdit(QWidget* parent) : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    m_edit->setReadOnly(true);
    m_edit->setFont(uiFont(12));
    m_button->setText(QStringLiteral("…"));
    // The button takes no focus, so clicking it leaves keyboard focus where it was.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::ArrowCursor);
    row->addWidget(m_edit, 1);
    row->addWidget(m_button);
    connect(m_button, &QToolButton::clicked, this, &ButtonEdit::buttonClicked);
}

QString ButtonEdit::text() const { return m_edit->text(); }

void ButtonEdit::setText(const QString& text)
{
    m_edit->setText(text);
    // Cursor at position 0 makes a long text show its beginning, not its end.
    m_edit->setCursorPosition(0);
}

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    QFont font = uiFont(12);
    font.setUnderline(true);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colours::link());
    setPalette(pal);
    setStyleSheet(QStringLiteral("color: rgb(0,0,255);"));
    setCursor(Qt::PointingHandCursor);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // A release outside the label after a press on it does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

}  // namespace app
