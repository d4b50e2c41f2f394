#pragma once
// TForm7, the busy notice: a small borderless window with a text and an animated strip,
// created hidden at start-up and only shown and hidden after that. Long work shows it
// through app::BusyNotice (BusyNotice.h), never directly.
#include <QPointer>
#include <QWidget>

class QLabel;
class QMovie;
class QPushButton;

namespace app {

// The notice's frame (Shape1): fill RGB(242,249,253), 3-pixel border RGB(0,153,204). A mouse
// press on it does nothing, so the notice cannot be dragged.
class NoticeFrame : public QWidget {
    Q_OBJECT
public:
    explicit NoticeFrame(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

}  // namespace app

class TForm7 : public QWidget {
    Q_OBJECT
public:
    // `owner` is the main window the notice stays above (may be null).
    explicit TForm7(QWidget* owner = nullptr);
    ~TForm7() override;

    // The one notice of the run, or null before it is created / after it is gone.
    static TForm7* instance();

    // Puts the notice in the middle of `window` (nothing when it is null).
    void centreOn(const QWidget* window);
    // Shows the notice above its owner without taking focus or making anything modal.
    void showNotice();

    void setTipText(const QString& text);
    QString tipText() const;
    QMovie* strip() const { return m_movie; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Button1Click();

    app::NoticeFrame* Shape1;
    QLabel* TipLabel;
    QLabel* Image1;
    QPushButton* Button1;
    QMovie* m_movie;
    QPointer<QWidget> m_owner;
};
