#pragma once
// Folder browser and save dialog. In test mode the next answers are queued by the test;
// an empty queue answers "cancelled".
#include <QString>

class QWidget;

namespace platform {

// The folder browser: returns the chosen folder, or an empty string when cancelled.
QString chooseFolder(QWidget* parent, const QString& title, const QString& preselect);

// The save dialog: returns the chosen file name, or empty when cancelled. `filters` holds
// the filter lines separated by ";;"; `selectedFilter` receives the filter in force.
QString chooseSaveFile(QWidget* parent, const QString& title, const QString& startPath,
                       const QString& filters, QString* selectedFilter = nullptr);

namespace test {
void answerDialogs(bool on);  // answers come from the queues below
void pushFolder(const QString& folder);           // "" means the user cancels
void pushSaveFile(const QString& file, const QString& filter = QString());
int pendingAnswers();
}  // namespace test

}  // namespace platform
