// The charts of exported pages: well-formed markup whose texts from the records stay text,
// however hostile, with the figures' numbers in it.
#include "StatsFixture.h"
#include "StoreTestData.h"

#include "stats/Stats.h"
#include "stats/StatsSvg.h"
#include "store/SearchAll.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace stats;

namespace {

// Every element name and every piece of text of well-formed markup; false when it is not.
bool readMarkup(const QString& markup, QStringList* elements, QString* text, QString* error)
{
    QXmlStreamReader reader(markup);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement())
            *elements << reader.name().toString();
        else if (reader.isCharacters())
            *text += reader.text().toString() + QLatin1Char('\n');
    }
    *error = reader.errorString();
    return !reader.hasError();
}

TEST(StatsSvgTest, HostileNamesStayText)
{
    storetest::Account a(QString::fromUtf8(statstest::kAccountSql));
    const QString hostile = QStringLiteral("<script>alert('x')</script>&amp;\"");
    QHash<QString, QString> names{{store::conversationKey(store::kFriendConversation, QStringLiteral("10001")), hostile},
                                  {store::conversationKey(store::kGroupConversation, QStringLiteral("555")),
                                   QStringLiteral("]]><b onload=x>")},
                                  {store::conversationKey(store::kFriendConversation, QStringLiteral("10002")),
                                   QStringLiteral("100%1 %2 %3")}};
    StatsRequest request;
    Figures f = countMessages(a.store.UniC1.handle(), a.store.account, request, names);
    ASSERT_TRUE(f.ok);
    ASSERT_TRUE(countTexts(a.store.UniC1.handle(), a.store.account, request, &f));
    f.words.push_back({QStringLiteral("<img src=x onerror=alert(1)>"), 1});

    const QString html = statsSectionHtml(f, hostile);
    QStringList elements;
    QString text, error;
    ASSERT_TRUE(readMarkup(html, &elements, &text, &error)) << error.toStdString();
    EXPECT_FALSE(elements.contains(QStringLiteral("script")));
    EXPECT_FALSE(elements.contains(QStringLiteral("b")));
    EXPECT_FALSE(elements.contains(QStringLiteral("img")));
    EXPECT_FALSE(html.contains(QStringLiteral("onload=")) && !html.contains(QStringLiteral("onload=x&gt;")));
    // The names come back as the very texts they are.
    EXPECT_TRUE(text.contains(hostile));
    EXPECT_TRUE(text.contains(QStringLiteral("]]><b onload=x>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<img src=x onerror=alert(1)>")));
    EXPECT_TRUE(text.contains(QStringLiteral("100%1 %2 %3：2")));  // placeholders in a name stay text
    // The charts are there, with their figures.
    EXPECT_GE(elements.count(QStringLiteral("svg")), 5);
    EXPECT_TRUE(text.contains(QStringLiteral("2013-03-01（3 条）")));
    EXPECT_TRUE(text.contains(QStringLiteral("星期一 12时：2")));  // in UTC, as the account sets it
}

TEST(StatsSvgTest, EmptyFiguresGiveTextOnly)
{
    const Figures none;
    QStringList elements;
    QString text, error;
    ASSERT_TRUE(readMarkup(statsSectionHtml(none, QStringLiteral("x")), &elements, &text, &error)) << error.toStdString();
    EXPECT_FALSE(elements.contains(QStringLiteral("svg")));
    EXPECT_TRUE(text.contains(QStringLiteral("消息总数")));
}

}  // namespace
