#pragma once
// The help and about windows' own resources (":/helpabout/"): the help picture, the
// microblog picture and the "Shake" sound.
namespace app {
// Safe to call often.
void loadHelpAboutResources();
}  // namespace app
