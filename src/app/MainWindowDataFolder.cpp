// The data folder box, the account box and the links beside them.
#include "app/MainWindow.h"

#include "core/DataFolderChoice.h"
#include "core/Settings.h"
#include "app/SmallControls.h"
#include "core/TransferFolders.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "store/AccountNicknames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

void TForm1::dxBarButton18Click() { chooseDataFolder(); }

void TForm1::cxButtonEdit1PropertiesButtonClick() { chooseDataFolder(); }

// The toolbar's open button and the folder edit's button both end up here. With no subfolders
// under the transfer root, the user picks a folder in the plain folder dialog; otherwise the
// chooser of transferred folders opens instead.
void TForm1::chooseDataFolder()
{
    if (core::ListSubfolders(m_transferRoot).isEmpty())
        selD();
    else
        openTransferFolderChooser();
}

void TForm1::selD()
{
    // The dialog starts at the folder the edit shows now. An empty result means no folder was
    // picked, so the shown folder and accounts stay as they are.
    const QString chosen = platform::chooseFolder(this, QStringLiteral("请选择QQ文件夹"), cxButtonEdit1->text());
    if (chosen.isEmpty())
        return;
    selDs(chosen);
}

void TForm1::selDs(const QString& path)
{
    bool written = true;
    // takeDataFolder reports through written whether the settings write succeeded. The report
    // comes after the folder and accounts are shown, so any failure box appears over the refreshed
    // view.
    const core::DataFolderView view = core::takeDataFolder(core::settings(), path, &written);
    showDataFolder(view.folder, view.accounts, view.selected);
    reportSettingsWrite(written);
}

void TForm1::showDataFolder(const QString& folder, const QStringList& accounts, int selected)
{
    cxButtonEdit1->setText(folder);
    // Clearing first keeps the accounts of an earlier folder out of the list.
    ComboBox3->clear();
    ComboBox3->addItems(accounts);
    // The owners' nicknames, where the phone kept them, ride along with the numbers.
    const QHash<QString, QString> nicknames = store::accountNicknames(folder);
    // The nickname is kept in each item's tooltip role, where showAccountNickname reads it back.
    // Accounts without a nickname get no tooltip data.
    for (int i = 0; i < ComboBox3->count(); ++i)
        if (nicknames.contains(ComboBox3->itemText(i)))
            ComboBox3->setItemData(i, nicknames.value(ComboBox3->itemText(i)), Qt::ToolTipRole);
    ComboBox3->setCurrentIndex(selected);
    // Called here, after every tooltip is set, so the hint matches the item that was just
    // selected.
    showAccountNickname();
}

void TForm1::showAccountNickname()
{
    const QString nickname = ComboBox3->currentData(Qt::ToolTipRole).toString();
    // An account with no nickname, or an empty list, reads as an empty string and gets the general
    // hint back.
    accountHint->setText(nickname.isEmpty() ? QStringLiteral("多用户可以选择查看") : QStringLiteral("昵称：") + nickname);
}

void TForm1::CheckBox2Click()
{
    // The Remember flag is written under the GlobalQQ section on every click, true while the box
    // is checked.
    reportSettingsWrite(core::settings().writeBool(QString::fromLatin1(core::keys::GlobalQQ),
                                                   QString::fromLatin1(core::keys::Remember), CheckBox2->isChecked()));
}

void TForm1::cxLabel4Click()
{
    platform::setClipboardText(ComboBox3->currentText());
    platform::notify(this, QStringLiteral("已经复制！"));
}

// A setting that did not reach the disk would be lost silently at the next start.
void TForm1::reportSettingsWrite(bool written)
{
    // The failure box names the settings file, so the user can see which file could not be
    // written.
    if (!written)
        platform::fail(this, QStringLiteral("无法写入设置文件：") + core::settings().filePath());
}
