#pragma once
// A page loaded from disk in headless Chromium (/usr/bin/chromium, installed by the setup
// script) with its scripts running for a while of virtual time: the DOM as it stands then,
// and what the browser logged (console messages and uncaught errors among it).
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace chromiumtest {

struct Browsed {
    bool finished = false;  // the browser ended by itself, with exit code 0
    QByteArray dom;         // --dump-dom
    QString log;            // stderr
};

// `profile` is a folder for the browser's user data; `extraFlags` go before the page.
Browsed browse(const QString& page, const QString& profile, const QStringList& extraFlags = {});

}  // namespace chromiumtest
