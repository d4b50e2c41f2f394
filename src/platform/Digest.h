#pragma once
// The program's digest: MD5 of a text whose characters are taken as one byte each
// (characters from 128 up become "?"), as 32 lowercase hexadecimal digits. Used for
// exported picture names and for remembering the last notice shown.
#include <QString>

namespace platform {
QString digest(const QString& text);
}
