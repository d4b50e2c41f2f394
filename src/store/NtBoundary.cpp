/*
 * Tells whether a data folder comes from the NT era, and gives the warning shown for such a copy.
 */
#include "store/NtBoundary.h"

#include <QFileInfo>

namespace store {

bool ntEraDataFolder(const QString& dataFolder)
{
    return !dataFolder.isEmpty() && QFileInfo(dataFolder + QStringLiteral("/QQNT")).isDir();
}

QString ntEraWarning() { return QStringLiteral("此记录来自新版QQ，近期的聊天在加密的新数据库中，无法读取"); }

}  // namespace store
