#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>

class TfrmAddTable;
class QAbstractButton;

namespace testsupport {

// A component of a window by its object name; aborts the test program when it is missing.
// (Tests reach components by name: the generated layout classes belong to the library.)
template <class T> T *part(QWidget *w, const char *name)
{
    T *p = w->findChild<T *>(QLatin1String(name));
    if (!p)
        qFatal("no component %s", name);
    return p;
}

// A field as a user fills it into the field dialog.
struct NewField {
    NewField(const QString &n = {}, const QString &t = QStringLiteral("VarChar"), bool nn = false,
             const QString &d = {})
        : name(n), type(t), notNull(nn), defaultValue(d)
    {
    }
    QString name;
    QString type;         // an item of the type box
    bool notNull;         // "NULL Allowed" unchecked
    QString defaultValue; // typed into the value box when not empty
};

// Presses "+" of the create-table dialog and answers the field dialog with `f` (or cancels it).
// Returns the position entries the field dialog offered; *selectedPos gets the selected one.
QStringList addTableField(TfrmAddTable &dlg, const NewField &f, int *selectedPos = nullptr, bool cancel = false);

// Selects the field list's entry `name` and presses ">".
void chooseKeyField(TfrmAddTable &dlg, const QString &name);

// Clicks a button that may show a one-button notice; answers it and returns its text ("" when
// none came).
QString noticeOf(QAbstractButton *b);

} // namespace testsupport
