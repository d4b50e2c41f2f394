#pragma once
// The checks on a transfer name the user types (the naming window and chatvane-cli).
#include <QString>

namespace device {

enum class NameCheck { Empty, Forbidden, Exists, Accepted };

// Checks the trimmed name: empty; one of / \ : * ? " < > | or the whole name "." or ".."
// (either would leave the transfer root); an existing folder transferRoot/name.
NameCheck checkTransferName(const QString& trimmedName, const QString& transferRoot);

// The messages of the naming window.
QString emptyNameMessage();      // "起个名字吧！"
QString forbiddenNameMessage();  // "目录名称不能包含 / \ : * ? " < > | "
QString existingNameMessage();   // "已存在同名目录，需要覆盖吗？"

}  // namespace device
