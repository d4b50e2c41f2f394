// The named style and the fonts.
#include "app/AppLook.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QTranslator>
#include <gtest/gtest.h>

TEST(AppLook, StartupStyleIsCarriedAndApplies)
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    // The style sheet in force beforehand is put back at the end so later tests see the same
    // application.
    const QString before = application->styleSheet();
    QString error;
    EXPECT_TRUE(app::applyNamedStyle(*application, app::kStartupStyle, &error)) << error.toStdString();
    // Checks only that the sheet styles push buttons, not its full text.
    EXPECT_TRUE(application->styleSheet().contains("QPushButton"));
    application->setStyleSheet(before);
}

TEST(AppLook, UnknownStyleIsReportedAndChangesNothing)
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    // A known sheet set first shows that a failed apply leaves the old one in place.
    application->setStyleSheet("QLabel { color: red; }");
    QString error;
    EXPECT_FALSE(app::applyNamedStyle(*application, "No Such Style", &error));
    EXPECT_TRUE(error.contains("No Such Style"));
    EXPECT_EQ(application->styleSheet(), "QLabel { color: red; }");
    application->setStyleSheet(QString());
}

TEST(AppLook, ChineseTextHasGlyphsInTheUiFont)
{
    const QFont font = app::uiFont(12);
    EXPECT_EQ(font.families().value(0), "微软雅黑");
    EXPECT_EQ(font.pixelSize(), 12);
    // The requested family comes first in the list, but the font actually resolved must be a Noto
    // Sans CJK face, so this needs that font installed.
    EXPECT_TRUE(QFontInfo(font).family().startsWith("Noto Sans CJK")) << QFontInfo(font).family().toStdString();
    QFontMetrics metrics(font);
    // Every character here is in the Basic Multilingual Plane, so each QChar is a whole code
    // point.
    for (QChar c : QStringLiteral("读取该用户记录有记录的好友"))
        EXPECT_TRUE(metrics.inFontUcs4(c.unicode())) << "no glyph for U+" << std::hex << c.unicode();
}

// Qt's own dialogs and calendars speak Chinese, as the windows do.
TEST(AppLook, QtsOwnTextsAreChinese)
{
    // The default locale is saved and restored because the month-name check depends on the
    // translations having set it to Chinese.
    const QLocale before;
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    QTranslator* translator = app::installQtTranslations(*application);
    ASSERT_NE(translator, nullptr) << "qt6-translations-l10n is missing (scripts/setup.sh installs it)";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral("另存为"));
    EXPECT_EQ(QLocale().monthName(1), QStringLiteral("一月"));
    // The test removes and deletes the translator itself, leaving the application as it found it.
    QApplication::removeTranslator(translator);
    delete translator;
    QLocale::setDefault(before);
}
