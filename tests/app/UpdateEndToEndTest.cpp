// End to end: the built chatvane-service with its update file, the settings file's server
// list pointing at it, the real update check thread and banner download, and the main
// window's own controls.
#include "OnlineWindowsFixture.h"
#include "ServiceProcess.h"

#include "app/MainWindow.h"
#include "app/UpdateApplier.h"

#include <QAction>
#include <QFile>
#include <QLabel>

namespace {

// Uses the online fixture as it is, for its settings, temp folder, unreachable address and
// waitUntil.
class UpdateEndToEndTest : public OnlineWindowsTest {};

TEST_F(UpdateEndToEndTest, TheServicesUpdateFileUnlocksTheButtonsAndPutsUpTheBanner)
{
    const QString updateFile = dir.filePath(QStringLiteral("served-update.ini"));
    // The {@base} markers are filled in by the service with its own address, so adpic and adurl
    // point back at it. AppVerCode equals the current version, so no announcement box is expected.
    ASSERT_TRUE(testsupport::writeFile(updateFile, "[UpdateInfo]\nAppVerCode=20130608\nonekey=yes\nSExbut=yes\n"
                                                   "adpic={@base}qq/update/chatvane_banner.png\n"
                                                   "adurl={@base}qq.html\nadheight=45\n"));
    ServiceProcess service(updateFile);
    ASSERT_GT(service.port(), 0) << service.startError().toStdString();
    // Entry 3 is down: the check goes on to entry 4.
    openSettings("[Global_QQ]\nShowHelp=1\n",
                 {service.base(), service.base(), nowhere, service.base(), service.base()});

    TForm1 form;  // not shown: only the controls are used here
    auto* oneKey = form.findChild<QAction*>(QStringLiteral("dxBarButton23"));
    auto* panel4 = form.findChild<QWidget*>(QStringLiteral("Panel4"));
    auto* panelimg = form.findChild<QWidget*>(QStringLiteral("Panelimg"));
    auto* image6 = form.findChild<QLabel*>(QStringLiteral("Image6"));
    ASSERT_TRUE(oneKey && panel4 && panelimg && image6);
    oneKey->setVisible(false);  // shown from the start; hidden here to see the file show it
    ASSERT_TRUE(panel4->isHidden());
    ASSERT_TRUE(panelimg->isHidden());

    int quits = 0;
    app::UpdateApplier applier({&form, oneKey, panel4, panelimg, image6, [&] { ++quits; }}, nullptr);
    applier.startUpdateCheck();
    // The check and the banner download finish separately, so both states are awaited before any
    // control is inspected.
    ASSERT_TRUE(waitUntil([] { return online::updateCheckState() == "UPSUC" && online::bannerState() == "UPSUC"; }))
        << online::updateCheckState().toStdString() << " / " << online::bannerState().toStdString();

    EXPECT_TRUE(oneKey->isVisible());
    EXPECT_FALSE(panel4->isHidden());
    EXPECT_FALSE(panelimg->isHidden());
    EXPECT_EQ(panelimg->height(), 45);
    EXPECT_EQ(image6->pixmap().size(), QSize(245, 45));
    EXPECT_EQ(image6->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(platform::test::shownBoxes().empty()) << "nothing to announce, no notice";
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(QFile::exists(tempDir + "UpDate.ini")) << "deleted after it was applied";
    EXPECT_TRUE(QFile::exists(tempDir + "chatvane_banner.png")) << "the banner is kept for the next start";
    // The onekey value from the served file is also kept among the run values.
    EXPECT_EQ(online::runValues().onekey, "yes");

    applier.Image6Click();
    EXPECT_EQ(platform::test::openedTargets(), QStringList{service.base() + "qq.html"});
    // The log comes from the process's output, which can lag behind the click, so it is polled for
    // both lines before the whole log is compared.
    ASSERT_TRUE(waitUntil([&] { return service.requests().size() >= 2; }));
    EXPECT_EQ(service.requests(),
              (QStringList{"GET 200 /qq/update/index.php", "GET 200 /qq/update/chatvane_banner.png"}));
}

// The next start finds the banner in the temporary folder and asks only for the update file.
TEST_F(UpdateEndToEndTest, ASecondRunShowsTheKeptBannerWithoutDownloadingIt)
{
    // Both runs share one service and one temp folder, so the banner downloaded in the first run
    // is on disk for the second.
    ServiceProcess service;
    ASSERT_GT(service.port(), 0) << service.startError().toStdString();
    openSettings(QByteArray(), {service.base(), service.base(), service.base(), service.base(), service.base()});

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // Clearing both states makes each run behave as a fresh program start, so the update file
        // is fetched again.
        online::setUpdateCheckState(QString());
        online::setBannerState(QString());
        TForm1 form;
        auto* panelimg = form.findChild<QWidget*>(QStringLiteral("Panelimg"));
        app::UpdateApplier applier({&form, form.findChild<QAction*>(QStringLiteral("dxBarButton23")),
                                    form.findChild<QWidget*>(QStringLiteral("Panel4")), panelimg,
                                    form.findChild<QLabel*>(QStringLiteral("Image6")), [] {}},
                                   nullptr);
        applier.startUpdateCheck();
        ASSERT_TRUE(waitUntil([] { return online::bannerState() == "UPSUC"; }));
        EXPECT_FALSE(panelimg->isHidden());
    }
    // Three requests in all are expected: two update files and a single banner.
    ASSERT_TRUE(waitUntil([&] { return service.requests().size() >= 3; }));
    EXPECT_EQ(service.requests().filter("chatvane_banner.png").size(), 1);
    EXPECT_EQ(service.requests().filter("/qq/update/index.php").size(), 2);
}

}  // namespace
