/*
 * Implements the helpers declared for the main-window tests. SetUp fixes the time zone to UTC,
 * points CommonProgramFiles at the built support folder, writes a settings file whose update
 * servers are unreachable and whose RecD lies in the private folder, then opens it. openOn writes
 * the fixture data and opens the window on it the way the folder chooser would, and read picks an
 * account and presses the read button. TearDown undoes SetUp in reverse order.
 */
#include "BrowseWindow.h"

#include "core/Settings.h"
#include "fixtures/Content.h"
#include "fixtures/Writer.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <ctime>

namespace browsetest {

// Starts from a text message and overrides only its type, so every kind is built with the given
// content as its text.
fixtures::Message message(qint64 time, int type, int flag, const QString& content)
{
    fixtures::Message m = fixtures::textMessage(time, flag, content);
    m.type = type;
    return m;
}

fixtures::Message groupMessage(qint64 time, int type, const QString& uin, const QString& nick, const QString& text)
{
    return fixtures::groupMessage(time, type, uin, nick, text);
}

// Each entry is the caption and the text joined by '|', in the order the seam recorded them.
QStringList shownBoxes()
{
    QStringList boxes;
    for (const platform::ShownBox& box : platform::test::shownBoxes())
        boxes << box.caption + QLatin1Char('|') + box.text;
    return boxes;
}

void BrowseWindowTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    // The previous values are saved so that TearDown can restore them for later tests in the same
    // process.
    m_oldTz = qgetenv("TZ");
    m_oldSupport = qgetenv("CommonProgramFiles");
    // tzset is called after changing TZ so that the C library's time conversions use UTC at once.
    qputenv("TZ", "UTC");
    ::tzset();
    // The real converter, where the program looks for it.
    qputenv("CommonProgramFiles", QByteArray(CHATVANE_BIN_DIR) + "/support");
    const QString settings = m_dir.filePath(QStringLiteral("VeskWX.Dat"));
    // The update check asks a port where nothing listens, whatever runs on this machine.
    ASSERT_TRUE(
        testsupport::writeFile(settings, "[Global_QQ]\nShowHelp=1\n[Online]\nServer3=http://127.0.0.1:9/\n"
                                         "Server4=http://127.0.0.1:9/\nServer5=http://127.0.0.1:9/\n[Global]\nRecD="
                                             + m_dir.filePath(QStringLiteral("docs/")).toUtf8() + "\n"));
    core::openSettings(settings);
    platform::test::clearBoxes();
}

void BrowseWindowTest::TearDown()
{
    // The window is destroyed first, while the settings it was opened with are still open.
    m_form.reset();
    core::closeSettings();
    qputenv("TZ", m_oldTz);
    ::tzset();
    // An empty saved value is treated as unset, so a variable that was set but empty ends up
    // removed.
    if (m_oldSupport.isEmpty())
        qunsetenv("CommonProgramFiles");
    else
        qputenv("CommonProgramFiles", m_oldSupport);
}

TForm1& BrowseWindowTest::openOn(const fixtures::DataFolder& data)
{
    QString error;
    // A failed write is only an EXPECT: the window still opens, and the writer's error text
    // appears in the failure.
    EXPECT_TRUE(fixtures::writeDataFolder(data, dataFolder(), &error)) << error.toStdString();
    m_form = std::make_unique<TForm1>();
    // The window is given a fixed size so that its layout is the same in every run.
    m_form->resize(954, 570);
    m_form->show();
    chooseFolder(dataFolder());
    return *m_form;
}

void BrowseWindowTest::chooseFolder(const QString& folder) { m_form->selDs(folder); }

void BrowseWindowTest::read(const QString& account)
{
    auto* box = control<QComboBox>("ComboBox3");
    // An empty account leaves the current selection in the box as it is.
    if (!account.isEmpty())
        box->setCurrentIndex(box->findText(account));
    control<QPushButton>("BitBtn5")->click();
}

QString BrowseWindowTest::accountFolder(const QString& account) const
{
    return dataFolder() + QStringLiteral("/contents/") + account + QLatin1Char('/');
}

QStringList BrowseWindowTest::column(const app::GridView* view, int item)
{
    QStringList texts;
    for (int row = 0; row < view->rowCount(); ++row)
        texts << view->displayText(row, item);
    return texts;
}

// Scrolling first makes sure the row is visible, so visualRect gives a point inside the viewport.
// The click then lands on the centre of the row's first cell.
void BrowseWindowTest::clickRow(app::GridView* view, int row)
{
    view->scrollTo(view->model()->index(row, 0));
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

QString BrowseWindowTest::labelText(const char* name) { return control<QLabel>(name)->text(); }

}  // namespace browsetest
