// Keyboard use of the dialogs: Tab reaches every control in order, and Escape leaves open the
// dialogs that have no button answering it.
#include "Profiles.h"
#include "forms/StringGrid.h"
#include "forms/uAddDb.h"
#include "forms/uAddfield.h"
#include "forms/uAddtable.h"
#include "forms/uOpenCon.h"
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Shows the window, makes it the active one and returns whether that worked.
bool activate(QWidget *w)
{
    w->show();
    QApplication::setActiveWindow(w);
    return QTest::qWaitForWindowActive(w);
}

// The object names of the widgets that Tab moves the focus to, `count` presses from the start.
QStringList tabWalk(QWidget *start, int count)
{
    start->setFocus();
    QStringList seen{QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString()};
    for (int i = 0; i < count; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("<none>"));
    }
    return seen;
}

using DialogMaker = std::function<QDialog *()>;

} // namespace

Q_DECLARE_METATYPE(DialogMaker)

class DialogKeysTest : public QObject {
    Q_OBJECT
private slots:
    void tabLeavesAStringGrid();
    void tabWalksOpenConnection();
    void escapeLeavesTheDialogOpen_data();
    void escapeLeavesTheDialogOpen();
};

void DialogKeysTest::tabLeavesAStringGrid()
{
    // A grid between two buttons, as the object grid sits among the main window's controls.
    QWidget w;
    auto *lay = new QVBoxLayout(&w);
    auto *before = new QPushButton(QStringLiteral("before"), &w);
    auto *grid = new StringGrid(&w);
    auto *after = new QPushButton(QStringLiteral("after"), &w);
    before->setObjectName(QStringLiteral("before"));
    grid->setObjectName(QStringLiteral("grid"));
    after->setObjectName(QStringLiteral("after"));
    lay->addWidget(before);
    lay->addWidget(grid);
    lay->addWidget(after);
    grid->setColCount(3);
    grid->setRowCount(4);
    grid->setRow(1);
    QVERIFY(activate(&w));
    QCOMPARE(tabWalk(grid, 2), QStringList({"grid", "after", "before"}));
    QCOMPARE(grid->row(), 1); // Tab did not move through the cells
}

void DialogKeysTest::tabWalksOpenConnection()
{
    testsupport::TempProfileStore store;
    TfrmOpenConnection d;
    QVERIFY(activate(&d));
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("sg"));
    QCOMPARE(tabWalk(d.findChild<QWidget *>(QStringLiteral("sg")), 6),
             QStringList({"sg", "btNew", "btRemove", "btPropertis", "btCancel", "btOK", "sg"}));
}

void DialogKeysTest::escapeLeavesTheDialogOpen_data()
{
    QTest::addColumn<DialogMaker>("make");
    QTest::newRow("Open Connection") << DialogMaker([] { return new TfrmOpenConnection; });
    QTest::newRow("Add Database") << DialogMaker([] { return new TfrmAddDb; });
    QTest::newRow("field dialog") << DialogMaker([] { return new TfrmAddField; });
    QTest::newRow("create-table dialog") << DialogMaker([] { return new TfrmAddTable; });
}

void DialogKeysTest::escapeLeavesTheDialogOpen()
{
    QFETCH(DialogMaker, make);
    testsupport::TempProfileStore store;
    std::unique_ptr<QDialog> d(make());
    QSignalSpy finished(d.get(), &QDialog::finished);
    QVERIFY(activate(d.get()));
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key_Escape);
    QTest::keyClick(d.get(), Qt::Key_Escape);
    QVERIFY(d->isVisible());
    QCOMPARE(finished.count(), 0);
}

QTEST_MAIN(DialogKeysTest)
#include "dialog_keys.moc"
