#pragma once
// Folder browser and save dialog. In test mode the next answers are queued by the test;
// an empty queue answers "cancelled".
#include <QString>

class QWidget;

namespace platform {

// The folder browser: returns the chosen folder, or an empty string when cancelled.
QString chooseFolder(QWidget* parent, const QString& title, const QString& preselect);

// The save dialog: returns the chosen file name, or empty when cancelled. `filters` holds
// the filter lines separated by ";;"; `selectedFilter` receives the filter in force (and,
// when not empty, is the filter selected at the start). `defaultSuffix` (e.g. ".xls"), when
// given, is added to a name typed without an extension before the overwrite question;
// when the user switches to a filter with an extension, that extension is added instead.
QString chooseSaveFile(QWidget* parent, const QString& title, const QString& startPath, const QString& filters,
                       QString* selectedFilter = nullptr, const QString& defaultSuffix = QString());

namespace test {
void answerDialogs(bool on);             // answers come from the queues below
void pushFolder(const QString& folder);  // "" means the user cancels
void pushSaveFile(const QString& file, const QString& filter = QString());
int pendingAnswers();
}  // namespace test

}  // namespace platform
