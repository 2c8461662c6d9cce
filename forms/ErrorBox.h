#pragma once
#include <QString>
#include <exception>
#include <functional>

class QWidget;

namespace forms {

// The application title: caption of the error box and of every message box without its own caption.
QString appTitle();

// "message." + empty line + the two lines that explain OK and Cancel.
QString errorBoxText(const QString &message);

// Shows the application's error box (error icon, OK and Cancel). OK returns; Cancel ends the
// program through the terminate handler (by default: leave at once with exit code 1).
void showErrorBox(const QString &message);
void setTerminateHandler(std::function<void()> handler); // tests replace the default

// Runs an event handler's body; an exception that leaves it is shown in the error box and
// never reaches Qt's event loop.
void guarded(const std::function<void()> &body);

// A text with one OK button, captioned with the application title.
void showMessage(const QString &text);
// A text with one OK button and no icon, with a caption of its own.
void showMessageCaption(const QString &text, const QString &caption);
// Yes/No box without an icon; true only when the user pressed Yes.
bool askYesNo(const QString &text, const QString &caption);
// One-line input prompt; true only on OK, and only then is value replaced by what was typed.
bool inputQuery(const QString &caption, const QString &prompt, QString &value);

} // namespace forms
