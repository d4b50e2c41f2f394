/*
 * Registers the help and about windows' resources once, however often it is called.
 */
#include "app/HelpAboutResources.h"

#include <QtGlobal>

static void initHelpAboutResources() { Q_INIT_RESOURCE(helpabout); }

namespace app {
void loadHelpAboutResources()
{
    static const bool loaded = (initHelpAboutResources(), true);
    Q_UNUSED(loaded);
}
}  // namespace app
