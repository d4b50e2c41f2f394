#pragma once
// QQ 9 and later (the NT rewrite) keep new chats in an encrypted database under
// Documents/QQNT and leave the old contents/<QQ>/QQ.db in place: it still opens, but lacks
// the recent chats. A read of such a copy says so.
#include <QString>

namespace store {

// True when `dataFolder` holds a QQNT folder beside contents.
bool ntEraDataFolder(const QString& dataFolder);

// "此记录来自新版QQ，近期的聊天在加密的新数据库中，无法读取"
QString ntEraWarning();

}  // namespace store
