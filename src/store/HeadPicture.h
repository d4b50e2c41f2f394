#pragma once
// The focused friend's head picture: which file holds it, and the copy the window loads.
#include "store/Account.h"

#include <QString>

namespace store {

// <caches folder>HeadFace/<QQ>, else <data folder>/QQHeadThumb/<QQ>.thumb; empty when
// neither exists (a link leading out of its folder counts as missing) or `qq` is not a
// plain file name.
QString headPictureSource(const AccountState& account, const QString& qq);

// Copies the head picture to GetTempDir() + QQ + ".png" (replacing an earlier copy), so
// that the picture loader goes by the extension. Returns the copy, or empty when there is
// no picture or it could not be copied.
QString copyHeadPicture(const AccountState& account, const QString& qq);

}  // namespace store
