// The read button: open the chosen account, fill the friend list from its cache, fill the
// group list and show the first conversations. Also the friend list cache build and refresh.
#include "app/MainWindow.h"

#include "app/BusyNotice.h"
#include "app/FriendListModel.h"
#include "core/GridColumns.h"
#include "app/QueryModel.h"
#include "core/Settings.h"
#include "app/SmallControls.h"
#include "platform/LongJob.h"
#include "platform/MessageBox.h"
#include "store/Account.h"
#include "store/NtBoundary.h"
#include "store/ContactCache.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

#include <optional>

void TForm1::attachModels()
{
    m_friendListRows = new app::FriendListModel(this);
    cxGrid1TableView1->attachModel(m_friendListRows);

    m_friendMessageRows = new app::QueryModel(m_records.UniQ1, app::itemFieldsOf(core::friendMessageColumns()), this);
    cxGridDBTableView1->attachModel(m_friendMessageRows);

    m_groupMessageRows = new app::QueryModel(m_records.UniQ5, app::itemFieldsOf(core::groupMessageColumns()), this);
    cxGridDBTableView4->attachModel(m_groupMessageRows);

    // Generation 2 lists the group's number as `groupcode`.
    app::ItemFields groupItems = app::itemFieldsOf(core::groupListColumns());
    groupItems[2] << QStringLiteral("groupcode");
    m_groupListRows = new app::QueryModel(m_records.UniQ4, groupItems, this);
    cxGridDBTableView3->attachModel(m_groupListRows);

    m_pictureListRows = new app::QueryModel(m_records.UniQPic1, app::itemFieldsOf(core::pictureListColumns()), this);
    cxGridDBTableView5->attachModel(m_pictureListRows);
}

void TForm1::connectBrowseHandlers()
{
    connect(BitBtn5, &QPushButton::clicked, this, &TForm1::BitBtn5Click);
    connect(cxButton2, &QPushButton::clicked, this, &TForm1::cxButton2Click);
    connect(cxGrid1TableView1, &QAbstractItemView::clicked, this, &TForm1::cxGrid1TableView1CellClick);
    connect(cxGrid1TableView1, &app::GridView::keyReleased, this, &TForm1::cxGrid1TableView1KeyUp);
    connect(cxGridDBTableView3, &QAbstractItemView::clicked, this, &TForm1::cxGridDBTableView3CellClick);
    connect(cxGridDBTableView3, &app::GridView::keyReleased, this, &TForm1::cxGridDBTableView3KeyUp);
    connect(BitBtn6, &QPushButton::clicked, this, &TForm1::BitBtn6Click);
    connect(N1, &QAction::triggered, this, &TForm1::N1Click);
    connect(cxGridDBTableView1, &QAbstractItemView::doubleClicked, this, &TForm1::cxGridDBTableView1CellDblClick);
    connect(cxGridDBTableView4, &QAbstractItemView::doubleClicked, this, &TForm1::cxGridDBTableView4CellDblClick);
    auto colouring = [this](app::GridView* sender, app::CustomDrawCell& cell) {
        cxGridDBTableView1CustomDrawCell(sender, cell);
    };
    cxGridDBTableView1->setCustomDrawCell(colouring);
    cxGridDBTableView4->setCustomDrawCell(colouring);
}

void TForm1::BitBtn5Click()
{
    // The whole read is one job: a close request waits until the lists are filled.
    const platform::LongJob job;
    cxPageControl1->setCurrentWidget(cxTabSheet1);
    m_friendListRows->setRows({});
    if (ComboBox3->count() == 0) {
        platform::warn(this, store::wrongFolderMessage());
        return;
    }

    const QString account = ComboBox3->currentText();
    reportSettingsWrite(core::settings().writeString(QString::fromLatin1(core::keys::DirverQQ),
                                                     QString::fromLatin1(core::keys::LastID), account));

    QString error;
    m_records.friendListKey = core::friendListKey(core::settings());
    switch (store::openAccount(m_records, cxButtonEdit1->text(), account, &error)) {
    case store::OpenResult::DatabaseMissing:
        platform::warn(this, store::databaseMissingMessage());
        return;
    case store::OpenResult::ConnectFailed:
        platform::showEngineError(this, error);
        return;
    case store::OpenResult::Ok:
        break;
    }

    // A QQ 9 copy: the old database opens but lacks the recent chats.
    if (store::ntEraDataFolder(m_records.account.dataFolder))
        platform::warn(this, store::ntEraWarning());

    // Both exports are there from the start; no update file is needed to unlock one.
    Panel10->show();
    Panel4->show();
    cxButton4->show();
    StatsButton2->show();
    if (!LoadQQlist())
        return;
    if (!LoadGroupList())
        return;
    serh8();
    BitBtn6->setEnabled(true);
    cxButton2->setEnabled(true);
}

bool TForm1::SaveQQXml()
{
    const platform::LongJob job;
    m_cacheWriteError.clear();
    store::CacheBuildResult built;
    {
        // The notice goes up once the friend query has run, and down before any box shows.
        std::optional<app::BusyNotice> busy;
        built = store::SaveQQXml(m_records, m_records.account,
                                 [&] { busy.emplace(this, QStringLiteral("正在刷新好友列表，请稍候...")); });
    }
    switch (built.status) {
    case store::CacheBuildStatus::Ok:
        return true;
    case store::CacheBuildStatus::QueryFailed:
        // The load that follows reads an earlier cache if there is one.
        platform::showEngineError(this, built.error);
        return true;
    case store::CacheBuildStatus::WriteFailed:
        m_cacheWriteError = built.error;
        return false;
    }
    return false;
}

bool TForm1::LoadQQlist()
{
    m_friendListRows->setRows({});
    QVector<store::FriendRow> rows;
    QString error;
    bool buildFailed = false;
    const bool read = store::LoadQQlist(
        m_records.account, [&] { buildFailed = !SaveQQXml(); }, &rows, &error);
    if (buildFailed || !read) {
        // An error that ends the command: its own text in the failure box.
        platform::fail(this, buildFailed ? m_cacheWriteError : error);
        return false;
    }
    m_friendListRows->setRows(rows);
    cxGrid1TableView1->focusRow(0);
    serh0();
    return true;
}

void TForm1::cxButton2Click()
{
    if (!SaveQQXml()) {
        platform::fail(this, m_cacheWriteError);
        return;
    }
    LoadQQlist();
}
