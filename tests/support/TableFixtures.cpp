/*
 * Drives the create-table dialog and its field dialog from tests. Each helper first registers a
 * handler with whenModal and only then clicks the button that opens the window. The handler fills
 * in or reads the window and then closes it. chooseKeyField goes through noticeOf, so any notice
 * that ">" shows is answered and reported.
 */
#include "TableFixtures.h"
#include "Modal.h"
#include "forms/uAddfield.h"
#include "forms/uAddtable.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace testsupport {

QStringList addTableField(TfrmAddTable &dlg, const NewField &f, int *selectedPos, bool cancel)
{
    QStringList offered;
    // Runs when the modal window appears. A window that is not the field dialog is closed after a
    // warning, and offered then stays empty.
    whenModal([&](QWidget *m) {
        auto *fd = qobject_cast<TfrmAddField *>(m);
        if (!fd) {
            qWarning("addTableField: the field dialog did not open");
            m->close();
            return;
        }
        // The position entries are read before anything is changed, so offered and *selectedPos
        // show what the dialog proposed when it opened.
        auto *pos = part<QComboBox>(fd, "cbPos");
        for (int i = 0; i < pos->count(); ++i)
            offered << pos->itemText(i);
        if (selectedPos)
            *selectedPos = pos->currentIndex();
        if (cancel) {
            part<QPushButton>(fd, "btCancel")->click();
            return;
        }
        part<QLineEdit>(fd, "edName")->setText(f.name);
        auto *type = part<QComboBox>(fd, "cbType");
        // findText gives -1 for a type that is not in the box, which leaves no type selected;
        // cbTypeChange is then called by hand before the NULL and default boxes are set.
        type->setCurrentIndex(type->findText(f.type));
        fd->cbTypeChange();
        part<QCheckBox>(fd, "cbNull")->setChecked(!f.notNull);
        if (!f.defaultValue.isEmpty()) {
            // A default is entered only when one is given, and rbD2 is chosen before the value is
            // typed.
            part<QRadioButton>(fd, "rbD2")->setChecked(true);
            part<QLineEdit>(fd, "edDefault")->setText(f.defaultValue);
        }
        part<QPushButton>(fd, "btOK")->click();
    });
    part<QToolButton>(&dlg, "sbAdd")->click();
    return offered;
}

void chooseKeyField(TfrmAddTable &dlg, const QString &name)
{
    auto *lb = part<QListWidget>(&dlg, "lbField");
    const auto found = lb->findItems(name, Qt::MatchExactly);
    // A name that is not in the list leaves no current item, so the press then exercises the
    // nothing-selected case.
    lb->setCurrentItem(found.isEmpty() ? nullptr : found.first());
    // A refusal notice from ">" is only reported as a warning; the test itself goes on.
    const QString notice = noticeOf(part<QPushButton>(&dlg, "btgo2Index"));
    if (!notice.isEmpty())
        qWarning("chooseKeyField: %s", qPrintable(notice));
}

QString noticeOf(QAbstractButton *b)
{
    // The state is shared so that the handler can outlive this call. After the click, live turns
    // false, so a handler that fires later ignores any window, and text stays valid either way.
    auto live = std::make_shared<bool>(true);
    auto text = std::make_shared<QString>();
    whenModal(
        [live, text](QWidget *m) {
            auto *box = qobject_cast<QMessageBox *>(m);
            if (!*live || !box)
                return; // a late poll must not answer a window meant for someone else
            *text = box->text();
            box->button(QMessageBox::Ok)->click();
        },
        300);
    b->click();
    *live = false;
    // Empty when no message box appeared during the click.
    return *text;
}

} // namespace testsupport
