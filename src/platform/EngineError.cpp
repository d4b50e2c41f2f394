/*
 * Returns one fixed error prefix, which ends in a carriage return.
 */
#include "platform/EngineError.h"

namespace platform {
QString engineErrorPrefix() { return QStringLiteral("以下为错误信息，您可以发给作者\r"); }
}  // namespace platform
