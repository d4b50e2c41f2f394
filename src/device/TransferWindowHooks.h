#pragma once
// What the transfer windows need from the application shell, handed in by the main window
// so that the device windows do not depend on it.
#include <QString>

#include <functional>
#include <memory>

class QWidget;

struct TransferWindowHooks {
    // Shows the busy notice with `text` while `caller` is disabled; releasing the returned
    // guard enables `caller` and hides the notice (app::BusyNotice does both).
    std::function<std::shared_ptr<void>(QWidget* caller, const QString& text)> busyNotice;
    // Opens the help window modally, or brings it to the front.
    std::function<void()> openHelp;
};
