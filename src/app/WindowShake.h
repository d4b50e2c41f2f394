#pragma once
// The about window's entrance effect: the main window shakes in small squares.
class QWidget;

namespace app {

// Moves `window` 7 times round a 6-pixel square (up, left, down, right), 20 ms a step with
// window messages let run between steps. It ends where it started.
void shakeWindow(QWidget* window);

}  // namespace app
