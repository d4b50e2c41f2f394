/*
 * Parses the update file's UpdateInfo section into an UpdateInfo, with defaults for anything
 * missing, then turns it into an UpdatePlan of flags and texts. Reading only touches the file;
 * planning only compares values against the running version code and the remembered notice digest.
 * Every address put into the plan passes isWebAddress, and the banner path goes through
 * bannerFileFor so that it stays inside the temp folder.
 */
#include "online/UpdateFile.h"

#include "platform/Digest.h"
#include "platform/Paths.h"

#include <QFile>
#include <QUrl>

#include <SimpleIni.h>

namespace online {
namespace {
// def is used only when the key is absent; a key present with an empty value gives an empty
// string.
QString readText(const CSimpleIniA& ini, const char* key, const QString& def)
{
    const char* v = ini.GetValue("UpdateInfo", key, nullptr);
    return v ? QString::fromUtf8(v) : def;
}

int readInt(const CSimpleIniA& ini, const char* key, int def)
{
    const char* v = ini.GetValue("UpdateInfo", key, nullptr);
    if (!v)
        return def;
    bool ok = false;
    // Surrounding spaces are ignored; a value such as "12a" or an empty one gives def.
    const int n = QString::fromUtf8(v).trimmed().toInt(&ok);
    return ok ? n : def;
}
}  // namespace

UpdateInfo readUpdateFile(const QString& path)
{
    UpdateInfo info;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return info;
    // At most 1 MiB is read, so a longer file is parsed only up to that point.
    QByteArray data = file.read(1 << 20);
    // Strips a UTF-8 byte order mark so it does not become part of the first line.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    // Loads the data as UTF-8, without multi-key or multi-line values; the A variant matches names
    // without regard to case.
    CSimpleIniA ini(true, false, false);
    // A parse error gives all defaults, the same as an unreadable file.
    if (ini.LoadData(data.constData(), size_t(data.size())) < 0)
        return info;
    info.AppVerCode = readInt(ini, "AppVerCode", 0);
    info.upUrl = readText(ini, "upUrl", QString());
    info.Quit = readText(ini, "Quit", QStringLiteral("no"));
    info.Uptip = readText(ini, "Uptip", QString());
    info.alertnoticm = readText(ini, "alertnoticm", QString()).trimmed();
    info.alerturl = readText(ini, "alerturl", QString()).trimmed();
    info.adpic = readText(ini, "adpic", QString());
    info.adurl = readText(ini, "adurl", QString());
    info.adheight = readInt(ini, "adheight", 45);
    info.onekey = readText(ini, "onekey", QString());
    info.SExbut = readText(ini, "SExbut", QString());
    return info;
}

bool isWebAddress(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

QString bannerFileFor(const QString& adpic, const QString& tempDir)
{
    QString name = adpic.section(QLatin1Char('/'), -1);
    // The name comes from the update file: it must stay a plain name inside the temp folder.
    if (!platform::isPlainFileName(name))
        return QString();
    return tempDir + name;
}

UpdatePlan planUpdate(const UpdateInfo& info, const QString& lastNoticeDigest, const QString& tempDir)
{
    UpdatePlan plan;
    // A notice shorter than two characters is ignored.
    if (info.alertnoticm.size() >= 2) {
        const QString d = platform::digest(info.alertnoticm);
        // Showing it only when the digest differs from the remembered one makes each notice appear
        // once, provided the caller stores noticeDigest.
        if (d != lastNoticeDigest) {
            plan.showNotice = true;
            plan.noticeText = info.alertnoticm;
            plan.noticeDigest = d;
            // Without a usable address the notice is still shown, with nothing opened afterwards.
            if (info.alerturl.size() > 5 && isWebAddress(info.alerturl))
                plan.noticeUrl = info.alerturl;
        }
    }
    plan.showOneKey = info.onekey == QLatin1String("yes");
    plan.showGridExport = info.SExbut == QLatin1String("yes");
    // Depends only on adurl being longer than five characters.
    plan.bannerHandCursor = info.adurl.size() > 5;
    if (info.adpic.size() > 5) {
        plan.bannerFile = bannerFileFor(info.adpic, tempDir);
        // A name that bannerFileFor rejects leaves wantBanner false, so no banner download starts.
        plan.wantBanner = !plan.bannerFile.isEmpty();
    }
    // Only a strictly higher version code announces; with an equal code, announce, upUrl and quit
    // keep their defaults.
    if (info.AppVerCode > kThisVersionCode) {
        plan.announce = true;
        plan.announceText = QStringLiteral("程序已有新版本，请下载升级！") + QChar('\r')
                            + QStringLiteral("当前版本号：") + QString::number(kThisVersionCode) + QChar('\r')
                            + QStringLiteral("新版本号：") + QString::number(info.AppVerCode);
        // The update notes line is appended only when Uptip has at least two characters.
        if (info.Uptip.size() >= 2)
            plan.announceText += QChar('\r') + QStringLiteral("更新内容：") + info.Uptip;
        if (info.upUrl.size() > 2 && isWebAddress(info.upUrl))
            plan.upUrl = info.upUrl;
        // Set only together with an announcement, so Quit=yes without a newer version has no
        // effect.
        plan.quit = info.Quit == QLatin1String("yes");
    }
    return plan;
}

}  // namespace online
