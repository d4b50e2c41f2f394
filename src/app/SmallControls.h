#pragma once
// Two small controls of the main window: a read-only text box with one ellipsis button,
// and a text link that reacts to a click.
#include <QLabel>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace app {

class ButtonEdit : public QWidget {
    Q_OBJECT
public:
    explicit ButtonEdit(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* edit() const { return m_edit; }
    QToolButton* button() const { return m_button; }

signals:
    void buttonClicked();

private:
    QLineEdit* m_edit;
    QToolButton* m_button;
};

class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace app
