// TForm13 "选择目录": picks a transfer folder below the transfer root as the data folder,
// or hands over to the folder browser, the one-key transfer or the help window.
#pragma once
#include "device/TransferWindowHooks.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

struct FolderChooserHooks {
    std::function<void(const QString& path)> selDs;  // take this folder as the data folder
    std::function<void()> selD;                      // choose it with the folder browser
    TransferWindowHooks transfer;                    // for the one-key transfer and help
};

class TForm13 : public QDialog {
public:
    TForm13(QWidget* owner, FolderChooserHooks hooks);

    void FormCreate();
    void FormShow();
    void cxButton1Click();
    void cxListBox1DblClick();
    void BitBtn5Click();
    void N1Click();
    void cxLabel4Click();
    void cxLabel2Click();

    QListWidget* cxListBox1;
    QPushButton* cxButton1;
    QPushButton* BitBtn5;
    QLabel* cxLabel1;
    QLabel* cxLabel2;
    QLabel* cxLabel4;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Puts the link cxLabel4 in the middle of the blank run of cxLabel1's text, measured in
    // the fonts the two labels show.
    void placeLink();
    // The selected folder's full path, or empty when nothing is selected.
    QString selectedFolder() const;

    FolderChooserHooks FHooks;
    QString FRoot;
};

// Opens the chooser modally, or brings the open one to the front. The main window calls
// it only when the transfer root has a subfolder.
void openTransferFolderChooser(QWidget* owner, const FolderChooserHooks& hooks);
