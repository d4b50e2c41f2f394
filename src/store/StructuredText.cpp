/*
 * Turns the markup of structured messages into one readable line and offers it to SQL as a
 * function. structuredSummary picks a parser by the first non-blank character, '<' for XML and '{'
 * for JSON. Each parser returns an empty string when it finds nothing, and an empty result makes
 * structuredSummary return the content as given. summaryFunction is the SQLite entry point that
 * sends text values down this same path.
 */
#include "store/StructuredText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <sqlite3.h>

namespace store {
namespace {

QString joined(const QString& a, const QString& b)
{
    // Trimming again after the join drops the separating space when either part is empty: "" and "
    // Hi " give "Hi".
    return (a.trimmed() + QLatin1Char(' ') + b.trimmed()).trimmed();
}

QString xmlSummary(const QString& xml)
{
    QXmlStreamReader reader(xml);
    QString title, summary;
    // Only the first start element counts as the root, and its brief attribute wins over any title
    // or summary.
    bool root = true;
    // A parse error ends the loop and keeps whatever title and summary were read before it.
    while (!reader.atEnd() && !reader.hasError()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (root) {
            root = false;
            const QString brief = reader.attributes().value(QStringLiteral("brief")).toString().trimmed();
            if (!brief.isEmpty())
                return brief;
        }
        // Only the first title and the first summary at any depth are kept; IncludeChildElements
        // gathers the text of nested elements too.
        if (reader.name() == QLatin1String("title") && title.isEmpty())
            title = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (reader.name() == QLatin1String("summary") && summary.isEmpty())
            summary = reader.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    return joined(title, summary);
}

// The first "address" text anywhere below `value`, depth first.
QString findAddress(const QJsonValue& value, int depth = 0)
{
    // Only objects are searched and arrays are not entered; depths past 8 stop the recursion.
    if (!value.isObject() || depth > 8)
        return QString();
    const QJsonObject o = value.toObject();
    // An address that is not a string is not returned here; the loop below then searches inside
    // its value like any other key.
    if (o.value(QStringLiteral("address")).isString())
        return o.value(QStringLiteral("address")).toString();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString found = findAddress(it.value(), depth + 1);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QString jsonSummary(const QString& json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject())
        return QString();
    const QJsonObject o = doc.object();
    // A missing or empty meta gives an empty address, so the search falls through to prompt.
    const QString address = findAddress(o.value(QStringLiteral("meta"))).trimmed();
    if (!address.isEmpty())
        return address;
    const QString prompt = o.value(QStringLiteral("prompt")).toString().trimmed();
    if (!prompt.isEmpty())
        return prompt;
    // content is used only when summary is missing or empty.
    const QString more = o.value(QStringLiteral("summary")).toString();
    return joined(o.value(QStringLiteral("title")).toString(),
                  more.isEmpty() ? o.value(QStringLiteral("content")).toString() : more);
}

void summaryFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    // NULL, number and blob values go back to SQLite unchanged.
    if (sqlite3_value_type(args[0]) != SQLITE_TEXT) {
        sqlite3_result_value(context, args[0]);
        return;
    }
    // The text is fetched before the byte count so that the count is the length of the UTF-8 form.
    const QString content = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(args[0])),
                                               sqlite3_value_bytes(args[0]));
    const QByteArray summary = structuredSummary(content).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because summary is freed when the function
    // returns.
    sqlite3_result_text(context, summary.constData(), summary.size(), SQLITE_TRANSIENT);
}

}  // namespace

QString structuredSummary(const QString& content)
{
    const QString t = content.trimmed();
    QString summary;
    if (t.startsWith(QLatin1Char('<')))
        summary = xmlSummary(t);
    else if (t.startsWith(QLatin1Char('{')))
        summary = jsonSummary(t);
    // Content that is blank or not recognised comes back untrimmed, exactly as given.
    return summary.isEmpty() ? content : summary;
}

bool registerStructuredSummary(sqlite3* db)
{
    // The function takes exactly one argument; DETERMINISTIC lets SQLite reuse a result for the
    // same input.
    return sqlite3_create_function_v2(db, "cv_summary", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      summaryFunction, nullptr, nullptr, nullptr)
           == SQLITE_OK;
}

}  // namespace store
