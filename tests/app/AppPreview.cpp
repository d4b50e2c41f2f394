// Opens the main window over the settings file given as the first argument and, with
// "--busy", the busy notice over it ("--groups": the groups tab; "--rows": sample rows);
// for looking at the windows under a virtual display.
#include "app/AppLook.h"
#include "app/BusyNotice.h"
#include "app/BusyNoticeWindow.h"
#include "app/MainWindow.h"
#include "core/Settings.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTimer>

#include <memory>

namespace {
// Sample rows in a grid's item order, to look at row colours, fonts and selection.
QStandardItemModel* sampleRows(const QList<QStringList>& rows, int columns, QObject* parent)
{
    auto* model = new QStandardItemModel(0, columns, parent);
    for (const QStringList& row : rows) {
        QList<QStandardItem*> items;
        for (int i = 0; i < columns; ++i)
            items << new QStandardItem(row.value(i));
        model->appendRow(items);
    }
    return model;
}

void showSampleRows(TForm1& form)
{
    form.friendList()->attachModel(sampleRows({{"张三", "2013-06-08 10:00", "10001"},
                                               {"李四", "2013-06-07 21:13", "10002"},
                                               {"王五", "2013-05-30 08:45", "10003"}},
                                              3, &form));
    form.friendMessageView()->attachModel(sampleRows({{"文字", "我", "你好 /微笑", "2013-06-08 10:00", "1"},
                                                      {"图片", "对方", "@双击打开图片", "2013-06-08 10:01", "2"},
                                                      {"语音", "对方", "@双击打开语音留言", "2013-06-08 10:02", "3"}},
                                                     7, &form));
    form.friendList()->selectRow(1);
    form.friendMessageView()->selectRow(1);
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    core::openSettings(QString::fromLocal8Bit(argv[1]));
    int rc = 0;
    {
        QApplication application(argc, argv);
        app::installFonts(application);
        QString error;
        app::applyNamedStyle(application, app::kStartupStyle, &error);
        TForm1 form1;
        TForm7 form7(&form1);
        form1.show();
        std::unique_ptr<app::BusyNotice> busy;
        if (application.arguments().contains(QStringLiteral("--busy")))
            QTimer::singleShot(300, [&] {
                busy = std::make_unique<app::BusyNotice>(&form1, QStringLiteral("正在刷新好友列表，请稍候..."));
            });
        if (application.arguments().contains(QStringLiteral("--groups")))
            QTimer::singleShot(300,
                               [&] { form1.findChild<QWidget*>("cxPageControl1")->setProperty("currentIndex", 1); });
        if (application.arguments().contains(QStringLiteral("--rows")))
            showSampleRows(form1);
        rc = application.exec();
    }
    core::closeSettings();
    return rc;
}
