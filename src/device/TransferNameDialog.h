// TForm15 "起个名吧": asks for the name of a new transfer folder.
#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

class TForm15 : public QDialog {
public:
    // `transferRoot` is where the named folder will be made.
    TForm15(QWidget* owner, const QString& transferRoot);

    // The accepted name; empty unless the button accepted one.
    const QString& transferName() const { return FTransferName; }

    void cxButton1Click();

    QLineEdit* Edit1;
    QPushButton* cxButton1;

private:
    QString FTransferRoot;
    QString FTransferName;
};

// Shows the naming window modally (or brings the open one to the front) and returns the
// accepted name, empty when none was given.
QString askTransferName(QWidget* owner, const QString& transferRoot);
