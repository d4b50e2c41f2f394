#pragma once
// Lets pending window messages run between the steps of long work on the GUI thread.
// Does nothing when no application object exists (command line, plain tests).
namespace platform {
void pumpEvents();
}
