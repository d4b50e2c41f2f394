#pragma once
#include <QString>

namespace store {

// `text` without its leading and trailing blanks and control characters (code points up to
// U+0020 and the other control characters); other spaces, such as U+3000, are kept.
QString trimBlanksAndControls(const QString& text);

}  // namespace store
