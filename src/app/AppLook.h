#pragma once
// The program's look: its fonts, the colours shared by several windows, and the named
// application style carried in the resources.
#include <QColor>
#include <QFont>
#include <QString>

class QApplication;
class QTranslator;

namespace app {

// "微软雅黑" first, then a CJK fallback so Chinese text renders where that family is missing.
QFont uiFont(int pixelSize, bool bold = false);
// Makes uiFont(12) the application font and maps "微软雅黑" to the fallback for any
// widget or style sheet that names it.
void installFonts(QApplication& application);

// Makes Qt's own texts (file dialogs, message box buttons, calendar months) Chinese, as the
// windows are: Qt's Chinese translation from its translations folder, and the Chinese
// locale. The translator installed (owned by the application), or null when the
// translation is not installed (the texts then stay English).
QTranslator* installQtTranslations(QApplication& application);

// Applies the style sheet carried in the resources under `name` (e.g. "Aqua Light Slate").
// Returns false with a message in *error when there is no such style or it cannot be read;
// the application keeps the look it had.
bool applyNamedStyle(QApplication& application, const QString& name, QString* error);

// The start-up style name.
inline const char* const kStartupStyle = "Aqua Light Slate";

// Makes the program's resources (style sheets, pictures) available; safe to call often.
void loadResources();

namespace colours {
inline QColor messageRow() { return QColor(245, 245, 245); }
inline QColor messageSelected() { return QColor(231, 231, 231); }
inline QColor listAlternate() { return QColor(245, 245, 245); }
inline QColor listSelected() { return QColor(83, 109, 165); }
inline QColor countLabel() { return QColor(255, 0, 0); }
inline QColor hintGrey() { return QColor(128, 128, 128); }
inline QColor hintGreen() { return QColor(0, 128, 0); }
inline QColor link() { return QColor(0, 0, 255); }
inline QColor gridLine() { return QColor(221, 226, 232); }
}  // namespace colours

}  // namespace app
