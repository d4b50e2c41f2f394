/*
 * Runs the naming dialog: the button checks the trimmed text, warns or asks to overwrite, and on
 * acceptance stores the name and ends the modal run.
 */
#include "device/TransferNameDialog.h"

#include "device/TransferName.h"
#include "platform/MessageBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Null again once askTransferName's stack dialog is destroyed.
QPointer<TForm15> Form15;
}

TForm15::TForm15(QWidget* owner, const QString& transferRoot)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint),
      FTransferRoot(transferRoot)
{
    setWindowTitle(QStringLiteral("起个名吧"));
    setFixedSize(434, 110);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("给传输的记录文件夹起个名字吧！"), this);
    auto* hint = new QLabel(QStringLiteral("建议给每一次的传输目录都起个有意义的名称，例如：8月18号的聊天记录"), this);
    hint->setStyleSheet(QStringLiteral("color: gray;"));
    Edit1 = new QLineEdit(this);
    cxButton1 = new QPushButton(QStringLiteral("就叫这个名"), this);
    cxButton1->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addWidget(Edit1, 1);
    row->addWidget(cxButton1);
    layout->addWidget(title);
    layout->addWidget(hint);
    layout->addLayout(row);
    connect(cxButton1, &QPushButton::clicked, this, &TForm15::cxButton1Click);
}

void TForm15::cxButton1Click()
{
    // Cleared first so a refused attempt never leaves an earlier name behind.
    FTransferName.clear();
    const QString name = Edit1->text().trimmed();
    switch (device::checkTransferName(name, FTransferRoot)) {
    case device::NameCheck::Empty:
        platform::warn(this, device::emptyNameMessage());
        // Focus goes back to the empty field for retyping.
        Edit1->setFocus();
        return;
    case device::NameCheck::Forbidden:
        platform::fail(this, device::forbiddenNameMessage());
        return;
    case device::NameCheck::Exists:
        // Cancel keeps the dialog open for another name; OK accepts the existing one for
        // overwriting.
        if (!platform::warnOkCancel(this, device::existingNameMessage()))
            return;
        break;
    case device::NameCheck::Accepted:
        break;
    }
    FTransferName = name;
    // Ends exec in askTransferName with the name set.
    accept();
}

QString askTransferName(QWidget* owner, const QString& transferRoot)
{
    if (Form15) {
        Form15->raise();
        Form15->activateWindow();
        // The open dialog's caller gets the name; this call returns empty.
        return QString();
    }
    TForm15 form(owner, transferRoot);
    Form15 = &form;
    form.exec();
    // Empty when the dialog was closed without the button accepting a name.
    return form.transferName();
}
