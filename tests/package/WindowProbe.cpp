// Preloaded (LD_PRELOAD) into the chatvane of an extracted package by the package check:
// once the main window is up it presses "读取该用户记录" for the account shown, prints the
// account and the friend list the window then holds, and ends the program. It reaches the
// window only through its widgets' object names, so the installed program carries no test
// hooks of its own.
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

void print(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Looks for the shown main window; tries again shortly while it is not up yet.
void pressRead()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* read = window->findChild<QPushButton*>(QStringLiteral("BitBtn5"));
        auto* accounts = window->findChild<QComboBox*>(QStringLiteral("ComboBox3"));
        auto* friends = window->findChild<QAbstractItemView*>(QStringLiteral("cxGrid1TableView1"));
        // Up once it is shown and has restored the remembered folder's accounts.
        if (!read || !accounts || !friends || !window->isVisible() || accounts->count() == 0)
            continue;
        read->click();  // the whole read runs inside the click
        print(QStringLiteral("account\t") + accounts->currentText());
        const QAbstractItemModel* model = friends->model();
        for (int row = 0; model && row < model->rowCount(); ++row)
            print(QStringLiteral("friend\t") + model->index(row, 0).data().toString());
        QCoreApplication::exit(0);
        return;
    }
    QTimer::singleShot(50, pressRead);
}

// Runs while the application object is being made; the first look waits for its loop.
void startProbe() { QTimer::singleShot(0, pressRead); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
