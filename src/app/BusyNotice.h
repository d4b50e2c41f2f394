#pragma once
// The busy notice as every long job on the GUI thread uses it:
//
//     app::BusyNotice busy(this, QStringLiteral("正在导出记录，请稍候..."));
//     ... work, with platform::pumpEvents() between steps ...
//     busy.setText(QStringLiteral("正在与服务器 1 对接，请稍候..."));
//
// Construction disables the caller's window, centres the notice (TForm7) on the main
// window, sets its text and shows it without blocking. Destruction, also when the work
// throws, enables the caller's window again and hides the notice. Jobs never nest it.
// The notice is a long job (platform::LongJob): closing a window or ending the program
// while it shows waits until the work has ended.
#include "platform/LongJob.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace app {

class BusyNotice {
public:
    BusyNotice(QWidget* caller, const QString& text);
    ~BusyNotice();
    BusyNotice(const BusyNotice&) = delete;
    BusyNotice& operator=(const BusyNotice&) = delete;

    // Changes the text and lets pending window messages run so that it shows at once.
    void setText(const QString& text);

    // True while a BusyNotice exists.
    static bool active();

    // The window the notice is centred on: the main window once it exists.
    static void setMainWindow(QWidget* mainWindow);

private:
    platform::LongJob m_job;
    QPointer<QWidget> m_caller;
};

}  // namespace app
