#pragma once
// What the HTML export tests share: a data folder for account 10001 with the account
// state, conversation state and settings pointed at it, the server list entries 1 and 2,
// and an export folder.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace htmlexporttest {

constexpr char kFriend[] = "20002";
constexpr char kStamp[] = "1360000000";

class ExportFixture {
public:
    ExportFixture();
    ~ExportFixture();
    // Points server list entries 1 and 2 at these base addresses.
    void setServers(const QString& first, const QString& second);
    // Writes `bytes` below the account media folder (<data>/10001/); returns the path.
    QString putMedia(const QString& relative, const QByteArray& bytes) const;
    QString exportFolder() const { return m_dir.path() + QStringLiteral("/out/"); }
    QString mediaFolder() const;

private:
    QTemporaryDir m_dir;
};

QByteArray readAll(const QString& path);
// Occurrences of `needle` in `haystack`.
int countOf(const QByteArray& haystack, const QByteArray& needle);

}  // namespace htmlexporttest
