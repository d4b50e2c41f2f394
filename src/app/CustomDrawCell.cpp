/*
 * Picks a message cell's text colour from the row's direction and leaves other columns untouched.
 */
#include "app/CustomDrawCell.h"

namespace app {

bool directionTextColour(const QString& caption, const QString& item1Text, QColor* colour)
{
    if (!caption.isEmpty() && caption != QStringLiteral("内容"))
        return false;
    *colour = item1Text == QStringLiteral("我") ? QColor(0, 128, 0) : QColor(128, 0, 0);
    return true;
}

}  // namespace app
