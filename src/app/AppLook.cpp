/*
 * Sets up the program's look. It registers the compiled-in resources once, builds the UI font from
 * one ordered family list, and loads a named style sheet from those resources. It also installs
 * Qt's Chinese translation. applyNamedStyle calls loadResources itself, so a style can be applied
 * before anything else has registered the resources.
 */
#include "app/AppLook.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

static void initAppResources() { Q_INIT_RESOURCE(chatvane); }

namespace app {
namespace {
// uiFont and installFonts share this one list: the first entry is the preferred family and the
// rest are its fallbacks, in order.
const QStringList& fontFamilies()
{
    static const QStringList families{QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC"),
                                      QStringLiteral("Noto Sans CJK")};
    return families;
}

// Resource names drop their spaces, so "Aqua Light Slate" becomes ":/styles/AquaLightSlate.qss".
QString styleResource(const QString& name)
{
    QString file = name;
    file.remove(QLatin1Char(' '));
    return QStringLiteral(":/styles/") + file + QStringLiteral(".qss");
}
}  // namespace

void loadResources()
{
    // The static flag makes Q_INIT_RESOURCE run at most once, however often this is called.
    static bool loaded = false;
    if (!loaded) {
        initAppResources();
        loaded = true;
    }
}

QFont uiFont(int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies(fontFamilies());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void installFonts(QApplication& application)
{
    // Every family after the first becomes a substitute for the first, so a style sheet that names
    // only the first still falls back to a CJK family.
    QFont::insertSubstitutions(fontFamilies().front(), fontFamilies().mid(1));
    application.setFont(uiFont(12));
}

bool applyNamedStyle(QApplication& application, const QString& name, QString* error)
{
    loadResources();
    QFile file(styleResource(name));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法应用界面风格 \"%1\"：%2").arg(name, file.errorString());
        return false;
    }
    const QString sheet = QString::fromUtf8(file.readAll());
    // A sheet of only whitespace counts as a failure, so it never replaces the current look with
    // nothing.
    if (sheet.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("无法应用界面风格 \"%1\"：风格内容为空").arg(name);
        return false;
    }
    application.setStyleSheet(sheet);
    return true;
}

QTranslator* installQtTranslations(QApplication& application)
{
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    // The default locale is set before the load is tried, so it stays Chinese even when the
    // translation is missing.
    QLocale::setDefault(chinese);
    auto* translator = new QTranslator(&application);
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // On failure the translator is deleted here and nothing is installed, so the caller gets
        // null.
        delete translator;
        return nullptr;
    }
    QApplication::installTranslator(translator);
    return translator;
}

}  // namespace app
