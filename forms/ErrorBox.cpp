/*
 * Provides the program's modal boxes: an error box whose Cancel runs a replaceable terminate
 * handler, plain message and yes/no boxes, and a one-line text prompt. guarded() wraps handler
 * bodies so any exception ends in the error box. Each box is parented to the active window and
 * shows its text as plain text.
 */
#include "forms/ErrorBox.h"
#include "forms/LineEdits.h"
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>
#include <cstdlib>

namespace forms {

namespace {
std::function<void()> &terminateHandler()
{
    // By default std::_Exit ends the process with code 1 without running destructors or atexit
    // handlers; setTerminateHandler swaps it.
    static std::function<void()> h = [] { std::_Exit(1); };
    return h;
}
// Box texts carry server messages and object names, which may look like markup: they are shown
// exactly as they are, line breaks included.
void plainText(QMessageBox &box)
{
    box.setTextFormat(Qt::PlainText);
}
} // namespace

QString appTitle()
{
    return QStringLiteral("Vorn Tallisk - 1.0.Beta");
}

QString errorBoxText(const QString &message)
{
    QString m = message;
    // A final period is added only when missing: "Disk full" becomes "Disk full.", "Done." stays,
    // and an empty message becomes ".".
    if (!m.endsWith(QLatin1Char('.')))
        m += QLatin1Char('.');
    return m + QStringLiteral("\n\nPress Ok to ignore and risk data corruption.\nPress Cancel to kill the program.");
}

void setTerminateHandler(std::function<void()> handler)
{
    terminateHandler() = std::move(handler);
}

void showErrorBox(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, appTitle(), errorBoxText(message), QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    plainText(box);
    // OK as the default makes Enter ignore the error rather than end the program.
    box.setDefaultButton(QMessageBox::Ok);
    // If a replaced handler returns, showErrorBox returns as it does for OK.
    if (box.exec() == QMessageBox::Cancel)
        terminateHandler()();
}

void guarded(const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::exception &e) {
        // Once the box closes with OK, guarded returns normally and the caller carries on.
        showErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        showErrorBox(QStringLiteral("Unknown error"));
    }
}

void showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, appTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
    plainText(box);
    box.exec();
}

void showMessageCaption(const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    plainText(box);
    box.exec();
}

bool askYesNo(const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    plainText(box);
    return box.exec() == QMessageBox::Yes;
}

bool inputQuery(const QString &caption, const QString &prompt, QString &value)
{
    QInputDialog dlg(QApplication::activeWindow());
    dlg.setWindowTitle(caption);
    dlg.setLabelText(prompt);
    dlg.setInputMode(QInputDialog::TextInput);
    // The limits are lifted before the value is set, so a long initial text is not cut.
    forms::liftLengthLimits(&dlg);
    dlg.setTextValue(value);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    value = dlg.textValue();
    return true;
}

} // namespace forms
