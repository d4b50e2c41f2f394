#include "export/FaceTable.h"

#include "export/HtmlText.h"

namespace exporting {
namespace {

const char16_t* const kFaceNames[kFaceCount] = {
    u"/微笑",   u"/撇嘴", u"/色",   u"/发呆",   u"/得意",   u"/流泪",   u"/害羞",   u"/闭嘴", u"/睡",   u"/大哭",
    u"/尴尬",   u"/发怒", u"/调皮", u"/呲牙",   u"/惊讶",   u"/难过",   u"/酷",     u"/冷汗", u"/抓狂", u"/吐",
    u"/偷笑",   u"/愉快", u"/白眼", u"/傲慢",   u"/饥饿",   u"/困",     u"/惊恐",   u"/流汗", u"/憨笑", u"/悠闲",
    u"/奋斗",   u"/咒骂", u"/疑问", u"/嘘",     u"/晕",     u"/疯了",   u"/衰",     u"/骷髅", u"/敲打", u"/再见",
    u"/擦汗",   u"/抠鼻", u"/鼓掌", u"/糗大了", u"/坏笑",   u"/左哼哼", u"/右哼哼", u"/哈欠", u"/鄙视", u"/委屈",
    u"/快哭了", u"/阴险", u"/亲亲", u"/吓",     u"/可怜",   u"/菜刀",   u"/西瓜",   u"/啤酒", u"/篮球", u"/乒乓",
    u"/咖啡",   u"/饭",   u"/猪头", u"/玫瑰",   u"/凋谢",   u"/嘴唇",   u"/爱心",   u"/心碎", u"/蛋糕", u"/闪电",
    u"/炸弹",   u"/刀",   u"/足球", u"/瓢虫",   u"/便便",   u"/月亮",   u"/太阳",   u"/礼物", u"/拥抱", u"/强",
    u"/弱",     u"/握手", u"/胜利", u"/抱拳",   u"/勾引",   u"/拳头",   u"/差劲",   u"/爱你", u"/NO",   u"/OK",
    u"/爱情",   u"/飞吻", u"/跳跳", u"/发抖",   u"/怄火",   u"/转圈",   u"/磕头",   u"/回头", u"/跳绳", u"/投降",
    u"/激动",   u"/乱舞", u"/献吻", u"/左太极", u"/右太极",
};

}  // namespace

QString faceName(int number)
{
    if (number < 1 || number > kFaceCount)
        return QString();
    return QString::fromUtf16(kFaceNames[number - 1]);
}

QString faceImageElement(int number, const QString& faceBase)
{
    const QString name = faceName(number);
    return QLatin1String("<img src=\"") + htmlEscape(faceBase) + QString::number(number)
           + QLatin1String(".gif\" alt=\"") + name + QLatin1String("\" title=\"") + name
           + QLatin1String("\" class=\"face\"/>");
}

FaceReplacer::FaceReplacer(const QString& faceBase) : m_used(kFaceCount, false)
{
    for (int n = 1; n <= kFaceCount; ++n) {
        m_names << faceName(n);
        m_elements << faceImageElement(n, faceBase);
        m_byFirstChar[faceName(n).at(1).toCaseFolded()].append(n);
        m_elementBytes.push_back(m_elements.last().toUtf8());
        std::vector<char32_t> points;
        for (const char32_t c : faceName(n).toUcs4())
            points.push_back(c < 0x80 ? char32_t(QChar::toCaseFolded(c)) : c);
        m_points.push_back(points);
    }
}

namespace {

// The code point at `at` of well-formed UTF-8 text and its length in bytes.
char32_t decodeAt(std::string_view text, std::size_t at, std::size_t* length)
{
    const auto b = [&](std::size_t i) { return char32_t(static_cast<unsigned char>(text[at + i])); };
    const char32_t c = b(0);
    if (c < 0x80) {
        *length = 1;
        return c;
    }
    if (c < 0xE0) {
        *length = 2;
        return (c & 0x1F) << 6 | (b(1) & 0x3F);
    }
    if (c < 0xF0) {
        *length = 3;
        return (c & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    }
    *length = 4;
    return (c & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
}

// What the case-insensitive comparison of the QString form sees for a character of the text:
// the names hold only "/", ASCII letters and characters without case, and of the characters
// beyond ASCII only the Kelvin sign folds onto one of those letters.
char32_t foldForNames(char32_t c)
{
    if (c < 0x80)
        return char32_t(QChar::toCaseFolded(c));
    return c == 0x212A ? U'k' : c;
}

}  // namespace

int FaceReplacer::matchAt(std::string_view text, std::size_t slash, std::size_t* length) const
{
    if (slash + 1 >= text.size())
        return 0;
    std::size_t firstLength;
    const char32_t first = foldForNames(decodeAt(text, slash + 1, &firstLength));
    for (std::size_t n = 0; n < m_points.size(); ++n) {
        const std::vector<char32_t>& name = m_points[n];
        if (name[1] != first)
            continue;
        std::size_t at = slash;
        bool equal = true;
        for (const char32_t want : name) {
            if (at >= text.size()) {
                equal = false;
                break;
            }
            std::size_t step;
            if (foldForNames(decodeAt(text, at, &step)) != want) {
                equal = false;
                break;
            }
            at += step;
        }
        if (equal) {
            *length = at - slash;
            return int(n) + 1;
        }
    }
    return 0;
}

void FaceReplacer::appendReplaced(std::string_view text, QByteArray& out) const
{
    std::size_t copied = 0;
    for (std::size_t slash = text.find('/'); slash != std::string_view::npos; slash = text.find('/', slash + 1)) {
        std::size_t length;
        const int n = matchAt(text, slash, &length);
        if (n == 0)
            continue;
        out.append(text.data() + copied, qsizetype(slash - copied));
        out.append(m_elementBytes[std::size_t(n) - 1]);
        m_used[std::size_t(n) - 1] = true;
        copied = slash + length;
        slash = copied - 1;
    }
    out.append(text.data() + copied, qsizetype(text.size() - copied));
}

int FaceReplacer::matchAt(const QString& text, int slash) const
{
    if (slash + 1 >= text.size())
        return 0;
    const auto it = m_byFirstChar.constFind(text.at(slash + 1).toCaseFolded());
    if (it == m_byFirstChar.constEnd())
        return 0;
    for (const int n : *it) {
        const QString& name = m_names.at(n - 1);
        if (QStringView(text).mid(slash, name.size()).compare(name, Qt::CaseInsensitive) == 0)
            return n;
    }
    return 0;
}

// Every name begins with the only "/" it holds and no name is a prefix of another, so at
// most one name can start at each "/" and matches never overlap. One scan from left to
// right therefore gives the same text as replacing the names one after another in table
// order, and never looks inside an element it has already put in (whatever the base).
QString FaceReplacer::replace(const QString& text) const
{
    int slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return text;
    QString out;
    out.reserve(text.size() + 64);
    int copied = 0;
    while (slash >= 0) {
        const int n = matchAt(text, slash);
        if (n > 0) {
            out += QStringView(text).mid(copied, slash - copied);
            out += m_elements.at(n - 1);
            m_used[std::size_t(n) - 1] = true;
            copied = slash + int(m_names.at(n - 1).size());
            slash = text.indexOf(QLatin1Char('/'), copied);
        } else {
            slash = text.indexOf(QLatin1Char('/'), slash + 1);
        }
    }
    out += QStringView(text).mid(copied);
    return out;
}

QString ReplaceFaces(const QString& text, const QString& faceBase)
{
    if (!text.contains(QLatin1Char('/')))
        return text;
    return FaceReplacer(faceBase).replace(text);
}

}  // namespace exporting
