#pragma once
// The nicknames of the accounts that logged in on the phone, from Documents/contents/
// QQAccountsManager: an NSKeyedArchiver list of account objects with `_uin` and `_nick`.
#include <QByteArray>
#include <QHash>
#include <QString>

namespace store {

// QQ number -> nickname from the archive's bytes (binary or XML property list): every
// archived object that has both `_uin` (a number or decimal text) and a non-blank `_nick`.
// Empty when the bytes are not such an archive.
QHash<QString, QString> readAccountNicknames(const QByteArray& bytes);

// readAccountNicknames of <data folder>/contents/QQAccountsManager; empty when it is missing
// or unreadable (the numbers then stand alone).
QHash<QString, QString> accountNicknames(const QString& dataFolder);

}  // namespace store
