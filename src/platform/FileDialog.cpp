/*
 * Wraps the folder browser and the save dialog so that, in test mode, answers come from two
 * first-in-first-out queues instead of a real window. The mode flag and the queues are file-level
 * state shared by the dialog functions and the test hooks. answerDialogs empties both queues each
 * time it switches mode, so answers must be pushed after it. On both paths a name given without an
 * extension gets the default suffix, or the extension of the filter in force.
 */
#include "platform/FileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <deque>
#include <utility>

namespace platform {
namespace {
bool g_testMode = false;
std::deque<QString> g_folders;
std::deque<std::pair<QString, QString>> g_saveFiles;

// The extension of a filter line's first pattern: "Html文件 (*.htm)" gives "htm".
QString filterExtension(const QString& filter)
{
    // Captures the word characters after the first "*." of the line; a filter with no such
    // pattern, such as "All (*)", gives an empty string.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    return pattern.match(filter).captured(1);
}
}  // namespace

QString chooseFolder(QWidget* parent, const QString& title, const QString& preselect)
{
    if (g_testMode) {
        if (g_folders.empty())
            return QString();
        QString answer = g_folders.front();
        g_folders.pop_front();
        return answer;
    }
    return QFileDialog::getExistingDirectory(parent, title, preselect, QFileDialog::ShowDirsOnly);
}

QString chooseSaveFile(QWidget* parent, const QString& title, const QString& startPath, const QString& filters,
                       QString* selectedFilter, const QString& defaultSuffix)
{
    // Callers may pass ".xls" or "xls"; both become "xls", so the test path appends exactly one
    // dot.
    QString suffix = defaultSuffix;
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    if (g_testMode) {
        if (g_saveFiles.empty())
            return QString();
        auto answer = g_saveFiles.front();
        g_saveFiles.pop_front();
        // An answer queued without a filter leaves the caller's filter as it was.
        if (selectedFilter && !answer.second.isEmpty())
            *selectedFilter = answer.second;
        // As the real dialog does: a typed name without an extension gets the default one,
        // which follows the filter the user switched to.
        if (!suffix.isEmpty() && !filterExtension(answer.second).isEmpty())
            suffix = filterExtension(answer.second);
        // Example: default ".xls" and answer ("out", "Html文件 (*.htm)") give "out.htm"; ("out.csv",
        // "") stays as it is. With no default suffix nothing is appended, whatever the filter.
        if (!suffix.isEmpty() && QFileInfo(answer.first).suffix().isEmpty())
            answer.first += QLatin1Char('.') + suffix;
        return answer.first;
    }
    // The static helper takes its start filter from *selectedFilter itself.
    if (suffix.isEmpty())
        return QFileDialog::getSaveFileName(parent, title, startPath, filters, selectedFilter);
    QFileDialog dialog(parent, title, startPath, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    // Switching the filter switches the extension added to a bare name, as the Windows
    // dialog does.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        // A filter without an extension pattern keeps the previous suffix.
        if (!filterExtension(filter).isEmpty())
            dialog.setDefaultSuffix(filterExtension(filter));
    });
    // Cancel, or an accept with no file, returns empty and leaves *selectedFilter untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().constFirst();
}

namespace test {
// Switching mode either way discards any answers still queued.
void answerDialogs(bool on)
{
    g_testMode = on;
    g_folders.clear();
    g_saveFiles.clear();
}
void pushFolder(const QString& folder) { g_folders.push_back(folder); }
void pushSaveFile(const QString& file, const QString& filter) { g_saveFiles.emplace_back(file, filter); }
int pendingAnswers() { return int(g_folders.size() + g_saveFiles.size()); }
}  // namespace test

}  // namespace platform
