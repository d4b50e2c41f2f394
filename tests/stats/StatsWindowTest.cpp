// The "统计" window: the counts and then the faces and words arrive from the worker, the
// figures show beside the charts, a new range counts again, and "保存图片" writes the charts.
#include "StatsFixture.h"
#include "StoreTestData.h"

#include "platform/FileDialog.h"
#include "stats/StatsWindow.h"
#include "store/SearchAll.h"

#include <QChartView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>

using namespace stats;

namespace {

// Lets the window's events run until `done` or 10 s have passed.
bool waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

QString figuresText(const TStatsWindow& w) { return w.findChild<QLabel*>(QStringLiteral("FiguresLabel1"))->text(); }

TEST(StatsWindowTest, ShowsCountsThenWordsAndSavesThePicture)
{
    storetest::Account a(QString::fromUtf8(statstest::kAccountSql));
    StatsRequest request;
    request.scope = Scope::Friend;
    request.code = QStringLiteral("10001");
    TStatsWindow w(nullptr, a.store.account, request, store::conversationNames(a.store, a.store.account),
                   QStringLiteral("与 10001 的聊天统计"));
    w.show();
    ASSERT_TRUE(waitUntil([&w] { return w.textsShown(); }));
    ASSERT_TRUE(w.countsShown());
    EXPECT_TRUE(figuresText(w).contains(QStringLiteral("消息总数：8")));
    EXPECT_TRUE(figuresText(w).contains(QStringLiteral("/微笑\t3")));
    // Over time, hours, kinds, sent and received, words, faces.
    EXPECT_EQ(w.chartsArea()->findChildren<QChartView*>().size(), 6);

    // A range: 2013-02-04 and 2013-02-05 in UTC hold messages 5, 6 and 7.
    w.findChild<QCheckBox*>(QStringLiteral("RangeCheckBox1"))->setChecked(true);
    w.findChild<QDateEdit*>(QStringLiteral("FromDateEdit1"))->setDate(QDate(2013, 2, 4));
    w.findChild<QDateEdit*>(QStringLiteral("ToDateEdit1"))->setDate(QDate(2013, 2, 5));
    w.StatButton1Click();
    ASSERT_TRUE(waitUntil([&w] { return w.textsShown(); }));
    EXPECT_TRUE(figuresText(w).contains(QStringLiteral("消息总数：3")));

    platform::test::answerDialogs(true);
    const QString png = a.dir.filePath(QStringLiteral("charts.png"));
    platform::test::pushSaveFile(png);
    w.SaveButton1Click();
    platform::test::answerDialogs(false);
    const QImage saved(png);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), w.chartsArea()->grab().size());
}

}  // namespace
