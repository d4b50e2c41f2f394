// Draws the HTML export window (style 3 chosen) into a PNG for looking at it:
//     html_export_look OUT.png
#include "ExportTestData.h"

#include "export/ExportWindow.h"

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QTemporaryDir dir;
    exporttest::MessageTable table(dir.path(), 3);
    int pageStyle = 1;
    exporting::TForm11 form(nullptr, table.result(),
                            exporting::ExportSubject{false, QString(), QStringLiteral("李娜"), QString(), {}},
                            pageStyle, {});
    form.Image2Click();
    form.show();
    app.processEvents();
    return form.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
