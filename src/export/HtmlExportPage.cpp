/*
 * Builds the pieces of an exported HTML conversation page: page counts and row spans, titles, file
 * names, link bars, the header with its title filled in, and the message rows. HtmlRowWriter turns
 * a message into a table row in one of two ways. row() and body() build it as a QString. appendRow
 * writes rows that need no media export straight into a UTF-8 byte buffer. Both escape record text
 * before any emoticons are put in. resolveMedia exports a row's media once, and later forms of the
 * row reuse the stored address.
 */
#include "export/HtmlExportPage.h"

#include "export/ExportMedia.h"
#include "export/HtmlText.h"

#include <QFileInfo>

namespace exporting {

// Counts pages by ceiling division: 1500 rows at 700 a page give (1500 + 699) / 700 = 3 pages.
// Each of these gives 1 page: rows equal to the page size, zero rows, a page size of zero or less,
// or paging switched off.
int htmlPageCount(int rows, int pageSize, bool paged)
{
    if (paged && pageSize > 0 && pageSize < rows)
        return (rows + pageSize - 1) / pageSize;
    return 1;
}

PageRows htmlPageRows(int page, int pages, int rows, int pageSize)
{
    PageRows r;
    // A single page spans row 1 to the row count. With zero rows, first 1 is above last 0, so the
    // span is empty.
    if (pages <= 1) {
        r.last = rows;
        return r;
    }
    // Page 2 of 3 at 700 a page covers rows 701 to 1400. The last page ends at the row count, so
    // page 3 of 1500 rows covers 1401 to 1500.
    r.first = (page - 1) * pageSize + 1;
    r.last = page == pages ? rows : page * pageSize;
    return r;
}

QString htmlPageTitle(const QString& displayName, int page, int pages)
{
    if (pages <= 1)
        return displayName + QStringLiteral(" 的记录");
    return displayName + QStringLiteral(" 第") + QString::number(page) + QStringLiteral("页的记录");
}

QString htmlPageBase(const QString& chosenFile)
{
    // Only the first dot counts: "chat.backup.html" gives "chat". A name that starts with a dot
    // gives an empty base.
    const QString name = QFileInfo(chosenFile).fileName();
    const int dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString htmlPageFileName(const QString& base, int page)
{
    return base + QStringLiteral("_第") + QString::number(page) + QStringLiteral("页.html");
}

// Each link differs from every other by its page number, so the link of page m is the
// first and only one to become the current marker.
QString htmlPageBar(const QString& base, int page, int pages, bool bottom)
{
    if (pages <= 1)
        return QString();
    QString bar = bottom ? QStringLiteral("<tr><td class=\"page nob\">") : QStringLiteral("<tr><td class=\"page\">");
    for (int k = 1; k <= pages; ++k) {
        const QString number = QString::number(k);
        // The current page is a plain span, not a link. The other pages' file names are escaped
        // because they are built from the chosen file's name.
        if (k == page)
            bar += QStringLiteral("<span class=\"current\">") + number + QStringLiteral("</span>");
        else
            bar += QStringLiteral("<a href=\"") + htmlEscape(htmlPageFileName(base, k)) + QStringLiteral("\">") + number
                   + QStringLiteral("</a>");
    }
    return bar + QStringLiteral("</td></tr>");
}

QString htmlHeaderWithTitle(const QString& header, const QString& title)
{
    static const QString marker = QStringLiteral("{@title}");
    // Only the first marker, found in any case, is replaced. The marker is ASCII, so its length is
    // the same whatever case matched. A header without the marker is returned unchanged.
    const int at = header.indexOf(marker, 0, Qt::CaseInsensitive);
    if (at < 0)
        return header;
    QString out = header;
    return out.replace(at, marker.size(), htmlEscape(title));
}

QString groupSender(const MessageFields& m)
{
    // A nickname made only of whitespace counts as missing, so the bare number is used.
    if (m.nickName.trimmed().isEmpty())
        return m.senderQQ;
    return m.nickName + QLatin1Char('(') + m.senderQQ + QLatin1Char(')');
}

void resolveMedia(const ExportRun& run, MessageFields& m, bool pictures, bool voice)
{
    if (m.mediaDone)
        return;
    // The row is marked done before exporting, so whatever the export returns, even an empty
    // address, is kept and never asked for again. Short videos and files (181, 4) are exported
    // whatever the picture and voice switches say.
    m.mediaDone = true;
    if (m.type == 1 && pictures)
        m.media = ExportPicture(run, m.content);
    else if (m.type == 3 && voice)
        m.media = ExportVoice(run, m.content);
    else if (m.type == 181 || m.type == 4)
        m.media = ExportAttachment(run, m.type, m.content);
}

// The name is escaped once here and also kept in UTF-8, so row() and appendRow() insert it without
// escaping it again for every row.
HtmlRowWriter::HtmlRowWriter(const ExportRun& run, const QString& displayName, const QString& faceBase,
                             const QString& voiceHelpAddress, bool pictures, bool voice)
    : m_run(run),
      m_friendName(htmlEscape(displayName)),
      m_friendNameBytes(m_friendName.toUtf8()),
      m_voiceHelp(htmlEscape(voiceHelpAddress)),
      m_faces(faceBase),
      m_pictures(pictures),
      m_voice(voice)
{}

QString HtmlRowWriter::row(const MessageFields& m) const
{
    // Group rows are coloured as the group view colours them: all as received.
    const bool mine = !m.group && m.flag0.trimmed() == QStringLiteral("我");
    QString out = QStringLiteral(
        "<tr onmouseover=\"$(this).addClass('a1')\" onmouseout=\"$(this).removeClass('a1')\" class=\"t1tr1\">"
        "<td class=\"t1td1\">");
    out += mine ? QStringLiteral("<table class=\"t2 cg\">") : QStringLiteral("<table class=\"t2 cr\">");
    out += QStringLiteral("<tr><td class=\"t2td1\">");
    // Group senders come from the records and are escaped here. The friend name was already
    // escaped in the constructor.
    out += m.group ? htmlEscape(groupSender(m)) : mine ? QStringLiteral("我") : m_friendName;
    out += QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;<span class=\"time\">");
    out += htmlEscape(m.time0);
    out += QStringLiteral("</span></td></tr><tr><td class=\"t2td2\">");
    out += body(m);
    out += QStringLiteral("</td></tr></table></td></tr>");
    return out;
}

void appendHtmlEscaped(std::string_view text, QByteArray& out)
{
    std::size_t copied = 0;
    // Each run of plain bytes between special characters is copied in one append: "a<b" appends
    // "a", then "&lt;", then "b" after the loop. UTF-8 lead and continuation bytes never equal
    // these ASCII characters, so multibyte text passes through unchanged.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* entity;
        switch (text[i]) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\'':
            entity = "&#39;";
            break;
        default:
            continue;
        }
        out.append(text.data() + copied, qsizetype(i - copied));
        out.append(entity);
        copied = i + 1;
    }
    out.append(text.data() + copied, qsizetype(text.size() - copied));
}

bool HtmlRowWriter::appendRow(const MessageBytes& m, QByteArray& out) const
{
    // Returns before appending anything, so the caller can pass such a row to row() with the
    // buffer untouched.
    if ((m.type == 1 && m_pictures) || (m.type == 3 && m_voice) || m.type == 181 || m.type == 4)
        return false;
    // The direction label is "我", "对方" or empty; anything else is trimmed as row() trims it.
    const bool mine =
        m.flag0 == "我"
        || (!m.flag0.empty() && m.flag0 != "对方"
            && QString::fromUtf8(m.flag0.data(), qsizetype(m.flag0.size())).trimmed() == QStringLiteral("我"));
    out.append("<tr onmouseover=\"$(this).addClass('a1')\" onmouseout=\"$(this).removeClass('a1')\" "
               "class=\"t1tr1\"><td class=\"t1td1\">");
    // The exact labels "我" and "对方" are settled without decoding. Only other non-empty labels are
    // decoded and trimmed, so the colour matches what row() picks.
    out.append(mine ? "<table class=\"t2 cg\">" : "<table class=\"t2 cr\">");
    out.append("<tr><td class=\"t2td1\">");
    if (mine)
        out.append("我");
    else
        out.append(m_friendNameBytes);
    out.append("&nbsp;&nbsp;&nbsp;&nbsp;<span class=\"time\">");
    appendHtmlEscaped(m.time0, out);
    out.append("</span></td></tr><tr><td class=\"t2td2\">");
    // Pictures and voice clips reach this point only when switched off, so they get the same
    // notices that body() writes.
    if (m.type == 1) {
        out.append("<span class=\"noex\">您没有选择导出图片！</a></span>");
    } else if (m.type == 3) {
        out.append("<span class=\"noex\">您没有选择导出语音！</a></span>");
    } else if (m.mes0.find('/') == std::string_view::npos) {
        appendHtmlEscaped(m.mes0, out);
    } else {
        m_escaped.resize(0);
        appendHtmlEscaped(m.mes0, m_escaped);
        m_faces.appendReplaced(std::string_view(m_escaped.constData(), std::size_t(m_escaped.size())), out);
    }
    out.append("</td></tr></table></td></tr>");
    return true;
}

QString HtmlRowWriter::body(const MessageFields& m) const
{
    switch (m.type) {
    case 1: {
        if (!m_pictures)
            return QStringLiteral("<span class=\"noex\">您没有选择导出图片！</a></span>");
        // Uses the address that resolveMedia stored, or else exports the picture now. Either way
        // the address is escaped once and used in both attributes.
        const QString a = htmlEscape(m.mediaDone ? m.media : ExportPicture(m_run, m.content));
        return QStringLiteral("<a href=\"") + a + QStringLiteral("\" rel=\"gallery\" class=\"pirobox_gall\">")
               + QStringLiteral("<img src=\"") + a + QStringLiteral("\" class=\"pic\" /></a>");
    }
    case 3: {
        if (!m_voice)
            return QStringLiteral("<span class=\"noex\">您没有选择导出语音！</a></span>");
        const QString v = htmlEscape(m.mediaDone ? m.media : ExportVoice(m_run, m.content));
        // Records that a voice note links to the help page, which usedVoiceHelp then reports. The
        // flag is mutable so this const method can set it.
        m_voiceHelpUsed = true;
        return QStringLiteral("<audio src=\"") + v + QStringLiteral("\" controls=\"audioplayer_")
               + htmlEscape(m.content) + QStringLiteral("\">")
               + QStringLiteral("<span class=\"nojs\">您的浏览器不支持音频播放&nbsp;>>&nbsp;<a href=\"") + m_voiceHelp
               + QStringLiteral("\" target=\"_blank\">解决方法</a></span></audio>");
    }
    case 181:
    case 4: {
        // A short video or file is a link to its copy when the file was there, else its text.
        const QString a = m.mediaDone ? m.media : ExportAttachment(m_run, m.type, m.content);
        // An empty address means there is no copy to link, so the text is shown with emoticons
        // like an ordinary message.
        if (a.isEmpty())
            return m_faces.replace(htmlEscape(m.mes0));
        return QStringLiteral("<a href=\"") + htmlEscape(a) + QStringLiteral("\" target=\"_blank\">")
               + htmlEscape(m.mes0) + QStringLiteral("</a>");
    }
    default:
        return m_faces.replace(htmlEscape(m.mes0));
    }
}

}  // namespace exporting
