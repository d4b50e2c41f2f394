// TForm1: the toolbar's help, about and home page buttons, the once-per-run update check
// with its banner, and the two export buttons "导出" and "高级导出".
#include "app/AboutWindow.h"
#include "app/HelpWindow.h"
#include "app/MainWindow.h"
#include "app/UpdateApplier.h"
#include "app/AppLook.h"
#include "backup/TBackupImportWindow.h"
#include "export/ExportWindow.h"
#include "app/ExportBusyNotice.h"
#include "export/GridExportDialog.h"

#include "app/GridView.h"
#include "store/Account.h"
#include "store/Conversations.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QTabWidget>

void TForm1::connectToolbarHandlers()
{
    // The applier watches the banner picture itself (Image6Click).
    m_update = new app::UpdateApplier({this, dxBarButton23, Panel4, Panelimg, Image6, [this] { close(); }}, this);
    connect(dxBarButton19, &QAction::triggered, this, &TForm1::dxBarButton19Click);
    connect(dxBarButton20, &QAction::triggered, this, &TForm1::dxBarButton20Click);
    connect(dxBarButton22, &QAction::triggered, m_update, &app::UpdateApplier::dxBarButton22Click);
    connect(cxButton1, &QPushButton::clicked, this, &TForm1::cxButton1Click);
    connect(cxButton3, &QPushButton::clicked, this, &TForm1::cxButton3Click);
    connect(cxButton4, &QPushButton::clicked, this, &TForm1::cxButton3Click);
    connect(dxBarButton23, &QAction::triggered, this, &TForm1::dxBarButton23Click);
    connectStatsButtons();

    // "从备份导入" beside "一键传输": the way in for phones that are not jailbroken. The
    // folder chooser then offers the new transfer folder.
    QAction* fromBackup =
        new QAction(style()->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("从备份导入   "), this);
    fromBackup->setObjectName(QStringLiteral("backupImportButton"));
    fromBackup->setFont(app::uiFont(12));
    dxBarManager1Bar1->insertAction(dxBarButton19, fromBackup);
    connect(fromBackup, &QAction::triggered, this, [this] {
        if (!openBackupImport(this, transferHooks()).isEmpty())
            openTransferFolderChooser();
    });
}

void TForm1::startUpdateCheck() { m_update->startUpdateCheck(); }

void TForm1::openHelpWindow() { app::openHelpWindow(this); }

void TForm1::dxBarButton19Click() { app::openHelpWindow(this); }

void TForm1::dxBarButton20Click() { app::showAboutWithShake(this); }

// The views read their rows by the page; an export reads the shown statement whole, once.
void TForm1::cxButton1Click()
{
    store::Query whole(m_records.UniC1, m_records.UniQ1.name());
    store::openWhole(m_records.UniQ1, whole);
    exporting::runGridExport(this, whole.result(), m_gridExportState);
}

void TForm1::cxButton3Click()
{
    // With the groups tab showing, the group in focus is exported, named as the list names it.
    if (cxPageControl1->currentWidget() == cxTabSheet2) {
        exporting::ExportSubject group;
        group.group = true;
        group.account = m_records.account;
        if (cxGridDBTableView3->focusedRow() >= 0) {
            const store::GroupRow row = store::groupRowAt(m_records.UniQ4.result(), m_records.account.generation,
                                                          cxGridDBTableView3->focusedRow());
            group.number = row.code;
            group.displayName = row.name.trimmed().isEmpty() ? row.code : row.name;
        }
        store::Query whole(m_records.UniC1, m_records.UniQ5.name());
        store::openWhole(m_records.UniQ5, whole);
        exporting::openHtmlExport(this, whole.result(), group, m_htmlPageStyle, exporting::appBusyNotice());
        return;
    }
    store::Query whole(m_records.UniC1, m_records.UniQ1.name());
    store::openWhole(m_records.UniQ1, whole);
    exporting::openHtmlExport(
        this, whole.result(),
        exporting::friendSubject(m_records, exporting::htmlExportDisplayName(Label2->text(), Label3->text())),
        m_htmlPageStyle, exporting::appBusyNotice());
}
