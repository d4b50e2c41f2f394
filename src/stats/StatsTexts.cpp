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
#include <cstdint>
#include <deque>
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

    // Chat repeats itself ("好的", "哈哈哈", "晚安"): the words of a short text seen before are
    // counted again from memory instead of being cut once more. The first few ten thousand
    // distinct short texts are remembered; once that many are, the memory is only kept on
    // while it answers at least one text in four (texts that never repeat skip the lookup).
    void add(std::string_view text)
    {
        if (text.empty())
            return;
        if (text.size() > kRememberedBytes || !m_remembering) {
            cut(text);
            return;
        }
        ++m_lookups;
        const auto seen = m_seen.find(text);
        if (seen != m_seen.end()) {
            ++m_hits;
            for (std::uint32_t i = seen->second.first; i < seen->second.second; ++i)
                ++m_counts[m_idPool[i]];
            return;
        }
        const std::size_t from = m_idPool.size();
        const bool remember = m_seen.size() < kRememberedTexts;
        cut(text, remember ? &m_idPool : nullptr);
        if (remember) {
            m_seenTexts.emplace_back(text);
            m_seen.emplace(std::string_view(m_seenTexts.back()),
                           std::make_pair(std::uint32_t(from), std::uint32_t(m_idPool.size())));
        } else if (m_hits * 4 < m_lookups) {
            m_remembering = false;
        }
    }

    std::vector<Counted> top(int n) const
    {
        std::vector<std::uint32_t> order;
        for (std::uint32_t id = 0; id < m_counts.size(); ++id)
            if (m_counts[id] > 0)
                order.push_back(id);
        const auto better = [this](std::uint32_t a, std::uint32_t b) {
            return m_counts[a] != m_counts[b] ? m_counts[a] > m_counts[b] : m_words[a] < m_words[b];
        };
        const std::size_t keep = std::min(order.size(), std::size_t(std::max(n, 0)));
        std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(keep), order.end(), better);
        std::vector<Counted> out;
        for (std::size_t i = 0; i < keep; ++i)
            out.push_back({QString::fromStdString(m_words[order[i]]), m_counts[order[i]]});
        return out;
    }

private:
    static constexpr std::size_t kRememberedBytes = 48;
    static constexpr std::size_t kRememberedTexts = 1 << 15;

    // Cuts `text` into words and counts them; their ids are added to `ids` when given.
    void cut(std::string_view text, std::vector<std::uint32_t>* ids = nullptr)
    {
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
            const auto known = m_ids.try_emplace(word, std::uint32_t(m_words.size()));
            if (known.second) {
                m_words.push_back(word);
                m_counts.push_back(0);
            }
            const std::uint32_t id = known.first->second;
            ++m_counts[id];
            if (ids)
                ids->push_back(id);
        }
    }

    UBreakIterator* m_breaker = nullptr;
    UText* m_text = nullptr;
    std::unordered_map<std::string, std::uint32_t> m_ids;  // word to id
    std::vector<std::string> m_words;                      // by id
    std::vector<qint64> m_counts;                          // by id
    // A remembered text to the range [first, second) of m_idPool that holds its words' ids.
    std::deque<std::string> m_seenTexts;  // the keys of m_seen, which stay where they are
    std::unordered_map<std::string_view, std::pair<std::uint32_t, std::uint32_t>> m_seen;
    std::vector<std::uint32_t> m_idPool;
    bool m_remembering = true;
    std::uint64_t m_lookups = 0, m_hits = 0;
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
