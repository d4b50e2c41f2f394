/*
 * Holds the injection templates and fills them with a marking script: armed swaps each {js} for
 * the script that markingScript builds, and domMark and logMark give the strings a test looks for
 * afterwards. The template list is built on first call and shared by every caller.
 */
#include "InjectionCorpus.h"

namespace robustness {

const QList<Injection>& injections()
{
    // A function-local static, so the list is built once and its fixed order, and with it each
    // index used in ids, stays the same from run to run.
    static const QList<Injection> all = {
        {"script element", "<script>{js}</script>"},
        {"mixed-case script element", "<ScRiPt>{js}</sCrIpT>"},
        {"split script element", "<scr<script>ipt>{js}</scr</script>ipt>"},
        {"img onerror", "<img src=x onerror=\"{js}\">"},
        {"img onerror, unquoted", "<img src=x onerror={js}//>"},
        {"svg onload", "<svg onload=\"{js}\"></svg>"},
        {"svg script", "<svg><script>{js}</script></svg>"},
        {"body onload", "<body onload=\"{js}\">"},
        {"details ontoggle", "<details open ontoggle=\"{js}\"><summary>x</summary></details>"},
        {"video source onerror", "<video><source onerror=\"{js}\"></video>"},
        {"input autofocus", "<input autofocus onfocus=\"{js}\">"},
        {"iframe srcdoc", "<iframe srcdoc=\"&lt;script&gt;{js}&lt;/script&gt;\"></iframe>"},
        {"double-quoted attribute breakout", "\"><script>{js}</script>"},
        {"single-quoted attribute breakout", "'><script>{js}</script>"},
        {"double-quoted event attribute", "x\" onerror=\"{js}\" onloadstart=\"{js}\" y=\""},
        {"single-quoted event attribute", "x' onerror='{js}' y='"},
        {"title breakout", "</title><script>{js}</script>"},
        {"table breakout", "</td></tr></table><script>{js}</script><table><tr><td>"},
        {"comment breakout", "<!--<img src=\"--><img src=x onerror=\"{js}\">-->"},
        {"noscript mutation", "<noscript><p title=\"</noscript><img src=x onerror={js}//>\"></noscript>"},
        {"math mutation",
         "<math><mtext><table><mglyph><style><img src=x onerror=\"{js}\"></style></mglyph></table></mtext></math>"},
        {"style breakout", "</style><script>{js}</script>"},
        {"textarea breakout", "</textarea><script>{js}</script>"},
        {"already escaped", "&lt;script&gt;{js}&lt;/script&gt;"},
        {"numeric references", "&#60;script&#62;{js}&#60;/script&#62;"},
        {"page title marker", "{@title}<script>{js}</script>"},
        {"between face names", "/微笑<img src=x onerror=\"{js}\">/OK"},
        {"face name in an attribute", "<img src=\"/微笑\" alt=\"/OK\" onerror=\"{js}\">"},
        {"javascript address",
         "<a id=jx href=\"javascript:{js}\">x</a><script>document.getElementById('jx').click()</script>"},
        {"line and paragraph separators", QString::fromUtf8("\xE2\x80\xA8<script>\xE2\x80\xA9{js}</script>")},
    };
    return all;
}

QString markingScript(const QString& id)
{
    // The DOM mark uses the lowercased id because HTML attribute names are lowercased; id T3 gives
    // data-hit-t3 in the DOM and HIT-T3- in the log.
    const QString lower = id.toLower();
    return QStringLiteral(
               "document.documentElement.setAttribute('data-hit-'.concat('%1'),'1');console.log('HIT'.concat('-%2-'))")
        .arg(lower, id);
}

QString armed(const Injection& injection, const QString& id)
{
    QString script = markingScript(id);
    // Inside a single-quoted attribute the script quotes its strings with double quotes.
    if (injection.text.contains(QStringLiteral("'{js}'")))
        script.replace(QLatin1Char('\''), QLatin1Char('"'));
    // A copy, since QString::replace changes its own string and the template is const.
    QString text = injection.text;
    // Every {js} is replaced, so a template with two slots, such as the double-quoted event
    // attribute, carries the script twice.
    return text.replace(QStringLiteral("{js}"), script);
}

// Ends with =" as a serialized DOM writes the attribute; with id T3 this is data-hit-t3=".
QString domMark(const QString& id) { return QStringLiteral("data-hit-") + id.toLower() + QStringLiteral("=\""); }
// The trailing dash keeps HIT-T1- from matching inside HIT-T12-.
QString logMark(const QString& id) { return QStringLiteral("HIT-") + id + QLatin1Char('-'); }

}  // namespace robustness
