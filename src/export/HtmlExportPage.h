#pragma once
// The pieces of an exported HTML page: how many pages, which rows each holds, its title,
// file name, page bars and message rows. Every text from the records is HTML-escaped
// before the emoticon images go in, so a message never becomes markup.
#include "export/ExportMedia.h"
#include "export/FaceTable.h"

#include <QByteArray>
#include <QString>

#include <string_view>

namespace exporting {

// The number of pages for `rows` rows at `pageSize` a page: more than one only when
// paging is on and the rows do not fit one page.
int htmlPageCount(int rows, int pageSize, bool paged);

// Rows of page m (1-based, both ends included, counted from 1 in grid order).
struct PageRows {
    int first = 1;
    int last = 0;
};
PageRows htmlPageRows(int page, int pages, int rows, int pageSize);

// displayName + " 的记录" for a single page, else displayName + " 第" + m + "页的记录".
QString htmlPageTitle(const QString& displayName, int page, int pages);

// The chosen file's name without its folder, cut before its first ".".
QString htmlPageBase(const QString& chosenFile);
// base + "_第" + m + "页.html".
QString htmlPageFileName(const QString& base, int page);

// The bar of links to every page, page m shown as the current one; empty for one page.
// The bottom bar's cell has the class "page nob".
QString htmlPageBar(const QString& base, int page, int pages, bool bottom);

// The page header with its first "{@title}" (any case) replaced by the escaped title.
QString htmlHeaderWithTitle(const QString& header, const QString& title);

constexpr char kHtmlPageFooter[] = "</table></div></body></html>";

// One message row of the friend or group message view.
struct MessageFields {
    QString flag0;    // "我" marks the user's own messages
    QString mes0;     // display text
    QString time0;    // local time as text
    QString content;  // raw content
    int type = 0;     // 1 picture, 3 voice, anything else text
    // The fields below have initializers, so the rows written as {flag0, mes0, …} stay whole.
    // Group rows: the sender as the group view shows it (senduin, nickName).
    bool group = false;
    QString senderQQ = {};
    QString nickName = {};
    // The stored time (Unix seconds), the kind label and the raw direction of friend rows.
    qint64 time = 0;
    QString type0 = {};
    int flag = -1;
    // The picture or clip address once exported (see resolveMedia); set `mediaDone`.
    QString media = {};
    bool mediaDone = false;
    bool hasTime = true;  // false when the stored time is null (`time` is then 0)
};

// The cells of a friend row a page is built from, in UTF-8 as ResultTable::utf8 gives them.
struct MessageBytes {
    std::string_view flag0;
    std::string_view mes0;
    std::string_view time0;
    int type = 0;
};

// Appends `text` with & < > " ' replaced as htmlEscape replaces them.
void appendHtmlEscaped(std::string_view text, QByteArray& out);

// The sender text of a group row: "nickName(senduin)", or the number alone.
QString groupSender(const MessageFields& message);

// Exports the message's picture or voice clip once through `run` (when switched on) and
// keeps the address in `media`, so several forms of one export share it.
void resolveMedia(const ExportRun& run, MessageFields& message, bool pictures, bool voice);

// Builds message rows. Pictures and voice clips are exported through ExportPicture and
// ExportVoice of `run` (which must outlive the writer) when switched on.
class HtmlRowWriter {
public:
    HtmlRowWriter(const ExportRun& run, const QString& displayName, const QString& faceBase,
                  const QString& voiceHelpAddress, bool pictures, bool voice);
    QString row(const MessageFields& message) const;
    // Appends the same row in UTF-8 (the bytes of row().toUtf8()) straight from the cells,
    // building no QString; false, with nothing appended, for a row whose picture or voice
    // clip is to be exported: those go through row().
    bool appendRow(const MessageBytes& message, QByteArray& out) const;
    // What the rows written so far link to besides their own media: emoticon `number`, and
    // the help page of the voice note.
    bool usedFace(int number) const { return m_faces.used(number); }
    bool usedVoiceHelp() const { return m_voiceHelpUsed; }

private:
    QString body(const MessageFields& message) const;

    const ExportRun& m_run;
    QString m_friendName;          // escaped
    QByteArray m_friendNameBytes;  // the same in UTF-8
    mutable QByteArray m_escaped;  // reused by appendRow for texts that may hold emoticons
    QString m_voiceHelp;           // escaped
    FaceReplacer m_faces;
    bool m_pictures;
    bool m_voice;
    mutable bool m_voiceHelpUsed = false;
};

}  // namespace exporting
