#pragma once
// The viewer's picture box: shows a picture centred, scaled down (never up) to fit, and
// reports a click.
#include <QImage>
#include <QWidget>

namespace media {

class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);  // a null image empties the box
    const QImage& picture() const { return m_picture; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage m_picture;
};

}  // namespace media
