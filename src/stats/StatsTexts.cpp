// Faces and words of the text messages: one scan of the text column, the emoticon names
// matched as the export matches them, the rest cut into words by ICU's word break iterator
// (dictionary-based for Chinese).
#include "stats/Stats.h"
#include "stats/StatsSources.h"

#include "export/FaceTable.h"

#include <QSet>

#include <sqlite3.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

namespace stats {
namespace {

// Particles, pronouns and fillers that would crowd out the words that say something.
const char* const kStopWords[] = {
    "我们", "你们", "他们", "她们", "它们", "自己", "什么", "怎么", "这么", "那么", "这个", "那个", "这样",
    "那样", "就是", "不是", "没有", "一个", "一下", "可以", "然后", "因为", "所以", "但是", "如果",
    "已经", "的话", "而且", "或者", "还有", "只是", "一些", "这些", "那些", "还是", "其实", "不过", "the",
    "and", "you", "for", "are", "that", "this", "with", "have", "was", "but", "not", "is", "to", "of",
    "in", "it", "on", "me", "my", "so", "do", "be", "at", "or", "an",
};

std::size_t codePoints(std::string_view s)
{
    return std::size_t(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

class WordCounter {
public:
    WordCounter()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_breaker = ubrk_open(UBRK_WORD, "zh", nullptr, 0, &status);
        if (U_FAILURE(status))
            m_breaker = nullptr;
        for (const char* w : kStopWords)
            m_stop.insert(w);
    }
    ~WordCounter()
    {
        if (m_breaker)
            ubrk_close(m_breaker);
        if (m_text)
            utext_close(m_text);
    }
    WordCounter(const WordCounter&) = delete;
    WordCounter& operator=(const WordCounter&) = delete;
    bool ready() const { return m_breaker != nullptr; }

    void add(std::string_view text)
    {
        if (text.empty())
            return;
        UErrorCode status = U_ZERO_ERROR;
        m_text = utext_openUTF8(m_text, text.data(), int64_t(text.size()), &status);
        ubrk_setUText(m_breaker, m_text, &status);
        if (U_FAILURE(status))
            return;
        // Offsets are native, that is bytes of the UTF-8 text.
        int32_t start = ubrk_first(m_breaker);
        for (int32_t end = ubrk_next(m_breaker); end != UBRK_DONE; start = end, end = ubrk_next(m_breaker)) {
            const int32_t rule = ubrk_getRuleStatus(m_breaker);
            if (rule < UBRK_WORD_LETTER || rule >= UBRK_WORD_IDEO_LIMIT)
                continue;  // spaces, punctuation, numbers
            std::string word(text.substr(std::size_t(start), std::size_t(end - start)));
            if (codePoints(word) < 2)
                continue;
            for (char& c : word)
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
            if (m_stop.count(word))
                continue;
            ++m_counts[word];
        }
    }

    std::vector<Counted> top(int n) const
    {
        std::vector<std::pair<std::string, qint64>> all(m_counts.begin(), m_counts.end());
        std::sort(all.begin(), all.end(),
                  [](const auto& a, const auto& b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
        std::vector<Counted> out;
        for (std::size_t i = 0; i < all.size() && i < std::size_t(n); ++i)
            out.push_back({QString::fromStdString(all[i].first), all[i].second});
        return out;
    }

private:
    UBreakIterator* m_breaker = nullptr;
    UText* m_text = nullptr;
    std::unordered_map<std::string, qint64> m_counts;
    std::set<std::string> m_stop;
};

// Structured messages (XML cards, JSON) are no one's words.
bool structured(std::string_view text)
{
    const std::size_t at = text.find_first_not_of(" \t\r\n");
    if (at == std::string_view::npos)
        return false;
    const std::string_view s = text.substr(at);
    return s.rfind("<msg", 0) == 0 || s.rfind("<?xml", 0) == 0 || s.rfind("{\"", 0) == 0;
}

}  // namespace

QString textScanSql(sqlite3* db, const store::AccountState& account, const StatsRequest& request)
{
    const std::vector<MessageArm> arms = messageArms(db, account, request);
    return arms.empty() ? QString() : QStringLiteral("select txt from %1").arg(unionOf(arms, Time | Type | Text, request, true));
}

bool countTexts(sqlite3* db, const store::AccountState& account, const StatsRequest& request, Figures* figures,
                const std::atomic<bool>* stop)
{
    figures->faces.clear();
    figures->words.clear();
    figures->textsCounted = false;
    const std::vector<MessageArm> arms = messageArms(db, account, request);
    if (arms.empty()) {
        figures->textsCounted = true;
        return true;
    }
    WordCounter words;
    if (!words.ready()) {
        figures->error = QStringLiteral("ICU word break iterator unavailable");
        return false;
    }
    const exporting::FaceReplacer faces{QString()};
    std::vector<qint64> faceCounts(std::size_t(exporting::kFaceCount) + 1, 0);

    const QByteArray sql = textScanSql(db, account, request).toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        figures->error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        return false;
    }
    std::string rest;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (stop && stop->load(std::memory_order_relaxed))
            break;
        const char* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        if (!bytes)
            continue;
        const std::string_view text(bytes, std::size_t(sqlite3_column_bytes(stmt, 0)));
        if (structured(text))
            continue;
        // Faces are counted and cut out, so "/微笑" is not also the word 微笑.
        rest.clear();
        std::size_t copied = 0;
        for (std::size_t slash = text.find('/'); slash != std::string_view::npos; slash = text.find('/', slash + 1)) {
            std::size_t length = 0;
            const int n = faces.faceAt(text, slash, &length);
            if (n == 0)
                continue;
            ++faceCounts[std::size_t(n)];
            rest.append(text.substr(copied, slash - copied));
            rest.push_back(' ');
            copied = slash + length;
            slash = copied - 1;
        }
        if (copied == 0) {
            words.add(text);
        } else {
            rest.append(text.substr(copied));
            words.add(rest);
        }
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        figures->error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    if (rc == SQLITE_ROW)
        return true;  // stopped

    for (int n = 1; n <= exporting::kFaceCount; ++n)
        if (faceCounts[std::size_t(n)] > 0)
            figures->faces.push_back({exporting::faceName(n), faceCounts[std::size_t(n)]});
    std::stable_sort(figures->faces.begin(), figures->faces.end(),
                     [](const Counted& a, const Counted& b) { return a.count > b.count; });
    if (figures->faces.size() > std::size_t(kTopFaces))
        figures->faces.resize(std::size_t(kTopFaces));
    figures->words = words.top(kTopWords);
    figures->textsCounted = true;
    return true;
}

}  // namespace stats
