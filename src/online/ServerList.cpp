/*
 * Reads the web service's base addresses from the settings. Each falls back to a local address on
 * the default port and is made to end in a slash, so paths can be appended directly.
 */
#include "online/ServerList.h"

#include "core/Settings.h"

namespace online {

QString serverEntry(const core::Settings& settings, int n)
{
    const QString def = QStringLiteral("http://127.0.0.1:%1/").arg(kDefaultServicePort);
    QString entry = settings.readString(QStringLiteral("Online"), QStringLiteral("Server%1").arg(n), def).trimmed();
    if (entry.isEmpty())
        entry = def;
    if (!entry.endsWith(QLatin1Char('/')))
        entry += QLatin1Char('/');
    return entry;
}

QStringList serverList(const core::Settings& settings)
{
    QStringList list;
    for (int n = 1; n <= 5; ++n)
        list << serverEntry(settings, n);
    return list;
}

}  // namespace online
