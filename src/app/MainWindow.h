#pragma once
// TForm1, the main window: the toolbar, the friend and group lists on the left, the header
// bar and the two message views on the right, and the bottom bar with the data folder box,
// the account box and the read button. Other windows use only its public methods.
//
// Layout building lives in MainWindowLayout.cpp, the start-up and tab handlers in
// MainWindow.cpp, the data folder and account box handlers in MainWindowDataFolder.cpp, the
// read and the friend list cache in MainWindowRead.cpp, the conversations shown for the
// focused friend or group in MainWindowConversations.cpp, search and context in
// MainWindowSearch.cpp, and the message double-clicks in MainWindowOpenMessage.cpp.
#include "app/GridView.h"
#include "device/TransferWindowHooks.h"
#include "export/GridExportDialog.h"
#include "media/PictureList.h"
#include "store/RecordStore.h"

#include <QMainWindow>
#include <QString>

class QAction;
class QCheckBox;
class QComboBox;
class QDate;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolBar;

namespace app {
class UpdateApplier;
class ButtonEdit;
class FriendListModel;
class LinkLabel;
class QueryModel;
}  // namespace app

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The main window of the run, or null before it is created / after it is gone.
    static TForm1* instance();

    // Choose the data folder with the folder browser ("请选择QQ文件夹"), preselecting the
    // folder box's text. Cancelling changes nothing. Used by the transfer folder chooser too.
    void selD();
    // Take `path` as the data folder: folder box text, account box items, the account last
    // read (or the first) selected, and Dirver_QQ/Path written. Reads no account.
    void selDs(const QString& path);

    // Global/RecD followed by "QQRecList", fixed when the window is created.
    const QString& transferRoot() const { return m_transferRoot; }

    // The connection UniC1 and the named queries; closed when the window closes.
    store::RecordStore& recordStore() { return m_records; }

    // The grids, for the models that fill them. Item indexes follow app/GridColumns.h.
    app::GridView* friendList() const { return cxGrid1TableView1; }
    app::GridView* groupList() const { return cxGridDBTableView3; }
    app::GridView* friendMessageView() const { return cxGridDBTableView1; }
    app::GridView* groupMessageView() const { return cxGridDBTableView4; }
    app::GridView* pictureList() const { return cxGridDBTableView5; }
    // The context menu command "查看该条记录的上下文" of both message views.
    QAction* contextCommand() const { return N1; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Layout (MainWindowLayout.cpp)
    void buildToolbar();
    QWidget* buildLeftColumn();
    QWidget* buildHeaderBar();
    QWidget* buildMessageArea();
    QWidget* buildBottomBar();
    void connectHandlers();

    // Start-up, closing and tabs (MainWindow.cpp)
    void FormCreate();
    void FormShow();
    void FormClose();
    void Timer1Timer();
    void cxTabSheet1Show();
    void cxTabSheet2Show();
    void tabChanged(int index);
    void startUpdateCheck();  // the update check thread (MainWindowToolbar.cpp)
    void openHelpWindow();    // the help window TForm4 (MainWindowToolbar.cpp)

    // Data folder and account box (MainWindowDataFolder.cpp)
    void dxBarButton18Click();
    void cxButtonEdit1PropertiesButtonClick();
    void chooseDataFolder();
    void openTransferFolderChooser();
    void showDataFolder(const QString& folder, const QStringList& accounts, int selected);
    void showAccountNickname();  // the account box item's nickname in the hint beneath it
    void CheckBox2Click();
    void cxLabel4Click();
    void reportSettingsWrite(bool written);

    // The read and the friend list cache (MainWindowRead.cpp)
    void attachModels();
    void connectBrowseHandlers();
    void BitBtn5Click();
    bool LoadQQlist();  // false when the cache could not be read: the read stops there
    bool SaveQQXml();   // false when the cache file could not be written
    void cxButton2Click();

    // Conversations of the focused friend and group (MainWindowConversations.cpp)
    void serh0();
    void rpic();
    void serh8();
    bool LoadGroupList();
    void cxGrid1TableView1CellClick();
    void cxGrid1TableView1KeyUp();
    void cxGridDBTableView3CellClick();
    void cxGridDBTableView3KeyUp();
    void cxGridDBTableView1CustomDrawCell(app::GridView* sender, app::CustomDrawCell& cell);
    QString focusedFriendQQ() const;

    // Search and context (MainWindowSearch.cpp)
    void BitBtn6Click();
    void N1Click();

    // Search of all conversations and jump to a date (MainWindowSearchAll.cpp)
    QWidget* buildDateBar();
    void connectSearchAllHandlers();
    void searchAllConversations();
    void showAllResults(bool shown);
    void openFoundMessage(int row);
    void jumpToDate(const QDate& day);
    void startDateBoxes(const store::Query& rows);
    void showFriendCount(const QString& label);

    // Toolbar, update check, help and about, grid export (MainWindowToolbar.cpp)
    void connectToolbarHandlers();
    void dxBarButton19Click();
    void dxBarButton20Click();
    void cxButton1Click();
    void cxButton3Click();

    // The "统计" buttons and the account's statistics on the toolbar (MainWindowStats.cpp)
    void connectStatsButtons();
    void StatsButton1Click();  // the conversation in focus, friend or group by the tab shown
    void StatsAction1Click();  // the whole account

    // One-key transfer and the transfer folder chooser (MainWindowTransfer.cpp)
    void dxBarButton23Click();
    TransferWindowHooks transferHooks();

    // Opening a message (MainWindowOpenMessage.cpp)
    void cxGridDBTableView1CellDblClick(const QModelIndex& index);
    void cxGridDBTableView4CellDblClick(const QModelIndex& index);

    store::RecordStore m_records;
    app::UpdateApplier* m_update = nullptr;  // carries out the update file
    exporting::GridExportDialogState m_gridExportState;
    QString m_transferRoot;
    int m_htmlPageStyle = 1;                 // the export window's page style, kept for the whole run
    media::ViewerPosition m_viewerPosition;  // the picture viewer's, kept for the whole run
    bool m_shown = false;

    // Rows of the grids: the friend list's own rows, the others straight from the queries.
    app::FriendListModel* m_friendListRows = nullptr;
    app::QueryModel* m_friendMessageRows = nullptr;  // UniQ1
    app::QueryModel* m_groupMessageRows = nullptr;   // UniQ5
    app::QueryModel* m_groupListRows = nullptr;      // UniQ4
    app::QueryModel* m_pictureListRows = nullptr;    // UniQPic1
    app::QueryModel* m_allResultRows = nullptr;      // UniQAll
    // On while the friends tab shows the search results of all conversations.
    bool m_allResultsShown = false;
    // On while the friend message view holds the result of a keyword search.
    bool m_searchMode = false;
    // The count of the friend message view, shown again when the search results give way to it.
    QString m_friendCountLabel;
    // The file error of the last cache build that could not write the cache.
    QString m_cacheWriteError;

    // Toolbar
    QToolBar* dxBarManager1Bar1 = nullptr;
    QAction* dxBarButton18 = nullptr;  // "打开QQ记录文件夹   "
    QAction* dxBarButton23 = nullptr;  // "一键传输   "
    QAction* dxBarButton19 = nullptr;  // "帮助   "
    QAction* dxBarButton22 = nullptr;  // "官方网站   "
    QAction* dxBarButton20 = nullptr;  // "关于    "
    QFrame* toolbarLine = nullptr;

    // Left column
    QTabWidget* cxPageControl1 = nullptr;
    QWidget* cxTabSheet1 = nullptr;
    QWidget* cxTabSheet2 = nullptr;
    app::GridView* cxGrid1TableView1 = nullptr;   // friend list
    app::GridView* cxGridDBTableView3 = nullptr;  // group list
    QPushButton* cxButton2 = nullptr;             // refresh
    QWidget* Panelimg = nullptr;
    QLabel* Image6 = nullptr;  // banner

    // Header bar
    QWidget* headerBar = nullptr;
    QLabel* Image1 = nullptr;  // head picture
    QLabel* Image2 = nullptr;  // default head picture beneath it
    QLabel* Label3 = nullptr;  // QQ number
    QLabel* Label2 = nullptr;  // name
    QLineEdit* Edit1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* BitBtn6 = nullptr;
    QComboBox* ComboBox4 = nullptr;  // "本会话" / "全部会话"
    QLabel* Label1 = nullptr;        // count
    QWidget* Panel10 = nullptr;
    QPushButton* StatsButton1 = nullptr;  // "统计" beside "高级导出"
    QPushButton* StatsButton2 = nullptr;  // "统计" of the groups tab
    QAction* StatsAction1 = nullptr;      // "聊天统计   " on the toolbar
    QPushButton* cxButton3 = nullptr;  // "高级导出"
    QPushButton* cxButton4 = nullptr;  // "高级导出" of the groups tab
    QWidget* Panel4 = nullptr;
    QPushButton* cxButton1 = nullptr;  // "导出"

    // Message views
    app::GridView* cxGridDBTableView1 = nullptr;  // friend messages
    app::GridView* cxGridDBTableView4 = nullptr;  // group messages
    app::GridView* cxGridDBTableView5 = nullptr;  // picture list, never shown
    app::GridView* cxGridDBTableView6 = nullptr;  // search results of all conversations

    // Date bar below the header: the search's date range and the jump to a date
    QWidget* Panel11 = nullptr;
    QWidget* Panel12 = nullptr;      // the search's date range, with the friends tab only
    QCheckBox* CheckBox3 = nullptr;  // "时间范围"
    QDateEdit* DateEdit1 = nullptr;  // from
    QDateEdit* DateEdit2 = nullptr;  // to
    QDateEdit* DateEdit3 = nullptr;  // jump to this day
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;

    // Bottom bar
    app::ButtonEdit* cxButtonEdit1 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QLabel* accountHint = nullptr;  // "多用户可以选择查看", or the chosen account's nickname
    app::LinkLabel* cxLabel4 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QPushButton* BitBtn5 = nullptr;

    QTimer* Timer1 = nullptr;
};
