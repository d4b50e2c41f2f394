#pragma once
// The five base addresses of the web service, in their fixed order. Each can be replaced in
// the settings file, section "Online", keys Server1 … Server5 ("http://host[:port]/").
#include <QString>
#include <QStringList>

namespace core {
class Settings;
}

namespace online {

// Port on which chatvane-service listens by default; the default entries point at it.
constexpr int kDefaultServicePort = 18263;

// Entry n (1…5) of the server list.
QString serverEntry(const core::Settings& settings, int n);
// All five entries, entry 1 first.
QStringList serverList(const core::Settings& settings);

}  // namespace online
