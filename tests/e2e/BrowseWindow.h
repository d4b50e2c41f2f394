#pragma once
// The main window over a data folder written by the fixture generator, driven as a user
// drives it: choose the folder and account, press "读取该用户记录", click lists, search.
// The real property-list converter runs; times are shown in UTC.
#include "app/GridView.h"
#include "app/MainWindow.h"
#include "fixtures/Description.h"
#include "platform/MessageBox.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace browsetest {

// A friend message at `time` (Unix seconds).
fixtures::Message message(qint64 time, int type, int flag, const QString& content);
// A group message at `time`.
fixtures::Message groupMessage(qint64 time, int type, const QString& uin, const QString& nick, const QString& text);

// "caption|text" of each message box shown since the last clear, oldest first.
QStringList shownBoxes();

class BrowseWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes `data` into the private folder (once per test) and opens the window on it.
    TForm1& openOn(const fixtures::DataFolder& data);
    // Selects `account` in the account box and presses the read button.
    void read(const QString& account);
    // Takes `folder` as the data folder, as the folder chooser does.
    void chooseFolder(const QString& folder);

    QString dataFolder() const { return m_dir.filePath(QStringLiteral("data")); }
    QString accountFolder(const QString& account) const;
    QString privatePath(const QString& name) const { return m_dir.filePath(name); }

    template <class T> T* control(const char* name)
    {
        T* found = m_form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    app::GridView* grid(const char* name) { return control<app::GridView>(name); }
    // Display texts of `item` in every row of the grid.
    static QStringList column(const app::GridView* view, int item);
    // Clicks row `row` of a grid (as the mouse does: focus, then the click handler).
    static void clickRow(app::GridView* view, int row);
    QString labelText(const char* name);

    TForm1& form() { return *m_form; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TForm1> m_form;
    QByteArray m_oldTz;
    QByteArray m_oldSupport;
};

}  // namespace browsetest
