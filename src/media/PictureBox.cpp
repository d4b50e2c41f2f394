/*
 * Paints one QImage centred in the widget. A picture larger than the box in either direction is
 * scaled down with its aspect ratio kept, and a smaller one is drawn at its own size. Releasing
 * the left button inside the box emits clicked.
 */
#include "media/PictureBox.h"

#include <QMouseEvent>
#include <QPainter>

namespace media {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }

void PictureBox::setPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

void PictureBox::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QSize size = m_picture.size();
    // For example, an 800x400 picture in a 400x400 box scales to 400x200 and is drawn at (0, 100).
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_picture);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event)
{
    // A release after the pointer left the box does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

}  // namespace media
