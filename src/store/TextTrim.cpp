/*
 * Trims a string by scanning inward from both ends over characters at or below U+0020 or in the
 * control category.
 */
#include "store/TextTrim.h"

namespace store {
namespace {
bool isTrimmed(QChar c) { return c.unicode() <= 0x20 || c.category() == QChar::Other_Control; }
}  // namespace

QString trimBlanksAndControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    // Stopping at begin means an all-blank string gives an empty result.
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

}  // namespace store
