// TForm1: the toolbar's help, about and home page buttons, the once-per-run update check
// with its banner, and the two export buttons "导出" and "高级导出".
#include "app/AboutWindow.h"
#include "app/HelpWindow.h"
#include "app/MainWindow.h"
#include "app/UpdateApplier.h"
#include "export/ExportWindow.h"
#include "export/ExportWindowBusyNotice.h"
#include "export/GridExportDialog.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>

void TForm1::connectToolbarHandlers()
{
    // The applier watches the banner picture itself (Image6Click).
    m_update = new app::UpdateApplier({this, dxBarButton23, Panel4, Panelimg, Image6, [this] { close(); }}, this);
    connect(dxBarButton19, &QAction::triggered, this, &TForm1::dxBarButton19Click);
    connect(dxBarButton20, &QAction::triggered, this, &TForm1::dxBarButton20Click);
    connect(dxBarButton22, &QAction::triggered, m_update, &app::UpdateApplier::dxBarButton22Click);
    connect(cxButton1, &QPushButton::clicked, this, &TForm1::cxButton1Click);
    connect(cxButton3, &QPushButton::clicked, this, &TForm1::cxButton3Click);
    connect(dxBarButton23, &QAction::triggered, this, &TForm1::dxBarButton23Click);
}

void TForm1::startUpdateCheck() { m_update->startUpdateCheck(); }

void TForm1::openHelpWindow() { app::openHelpWindow(this); }

void TForm1::dxBarButton19Click() { app::openHelpWindow(this); }

void TForm1::dxBarButton20Click() { app::showAboutWithShake(this); }

void TForm1::cxButton1Click() { exporting::runGridExport(this, m_records.UniQ1.result(), m_gridExportState); }

void TForm1::cxButton3Click()
{
    exporting::openHtmlExport(this, m_records.UniQ1.result(),
                              exporting::htmlExportDisplayName(Label2->text(), Label3->text()),
                              exporting::appBusyNotice());
}
