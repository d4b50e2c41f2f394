#pragma once
// The text and JSON forms of a conversation, written row by row through a save file:
// nothing but a small buffer is held, and the file only replaces an earlier one when it
// is complete.
#include "export/ConversationRows.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

namespace exporting {

// Who a conversation is, for the heads of the text and JSON files.
struct ConversationIdentity {
    bool group = false;
    QString number;   // friend QQ number or group number
    QString name;     // display name (the number when there is none)
    QString account;  // the account's QQ number
};

// A streaming writer over a save file: buffered appends, commit at the end.
class StreamFile {
public:
    explicit StreamFile(const QString& path);
    // False with *error (when given): "无法保存文件：" path, then the system's reason.
    bool open(QString* error = nullptr);
    void append(const QByteArray& bytes);
    // Writes what is left and replaces the file; false with *error otherwise.
    bool commit(QString* error);
    void cancel() { m_file.cancelWriting(); }

private:
    void flushBuffer();
    QSaveFile m_file;
    QByteArray m_buffer;
};

// One UTF-8 line per message: "time  sender: content". Pictures and clips are named by
// their file address ("[图片] Img/…"); line breaks inside a message or a name are written
// as "\n", a backslash as "\\".
class TextConversationWriter {
public:
    TextConversationWriter(const QString& path, const ConversationIdentity& who, const DateRange& range, int count);
    bool open(QString* error = nullptr) { return m_file.open(error); }
    void add(const MessageFields& message);
    bool commit(QString* error) { return m_file.commit(error); }
    void cancel() { m_file.cancel(); }

private:
    StreamFile m_file;
    QString m_friendName;
};

// {"conversation": {...}, "range": ..., "count": N, "messages": [ {...}, ... ]}
class JsonConversationWriter {
public:
    JsonConversationWriter(const QString& path, const ConversationIdentity& who, const DateRange& range, int count);
    bool open(QString* error = nullptr);
    void add(const MessageFields& message);
    bool commit(QString* error);
    void cancel() { m_file.cancel(); }

private:
    StreamFile m_file;
    QByteArray m_head;
    bool m_first = true;
};

// The text of one message as the text form writes it (after the sender).
QString plainMessageText(const MessageFields& message);
// A JSON string literal (quotes included) of `text`.
QByteArray jsonString(const QString& text);
// Unix seconds as local time in ISO 8601 with its offset: 2013-02-10T08:00:00+08:00.
QString isoLocalTime(qint64 unixSeconds);

}  // namespace exporting
