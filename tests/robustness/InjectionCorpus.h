#pragma once
// HTML and script injections for record texts. Each is a template around a script that,
// if a browser ever ran it, leaves a mark for its own id: the attribute data-hit-<id> on
// the root element and the console message "HIT-<id>-". The script spells both marks in
// pieces ('data-hit-'.concat('p3')), so the text of an escaped injection never holds them;
// it has no '+', so a voice name cut at its first '+' keeps all of it.
#include <QString>
#include <QStringList>

namespace robustness {

struct Injection {
    QString name;  // what the template tries, for failure messages
    QString text;  // the template with {js} in place of the script
};

// Every template, in a fixed order.
const QList<Injection>& injections();

// The marking script for `id` (letters and digits).
QString markingScript(const QString& id);

// `injection` with its script for `id`.
QString armed(const Injection& injection, const QString& id);

// The marks a run of `id`'s script leaves in a dumped DOM and in the browser's log.
QString domMark(const QString& id);  // data-hit-<id lowercased>="
QString logMark(const QString& id);  // HIT-<id>-

}  // namespace robustness
