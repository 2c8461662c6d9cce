/*
 * Widget tests for the about dialog TfrmAbout: its fixed window size and title-bar buttons, the
 * look and placement of its named children, and how it behaves when run modally over an owner. The
 * components test looks children up by object name (Image1, Label1, Shape1, Memo1) through
 * findChild, so each of these names must stay in the form for the lookups to succeed. The modal
 * test registers a testsupport::whenModal callback before exec(); the callback records the focus
 * and the geometry of the shown dialog and closes it, and after that exec() returns and the
 * recorded values are checked.
 */
#include "forms/uAbout.h"
#include "support/Modal.h"
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

using namespace testsupport;

class AboutTest : public QObject {
    Q_OBJECT
private slots:
    void window()
    {
        TfrmAbout d;
        QCOMPARE(d.windowTitle(), QStringLiteral("About"));
        // Equal size, minimum size and maximum size mean the window cannot be resized.
        QCOMPARE(d.size(), QSize(310, 250));
        QCOMPARE(d.minimumSize(), QSize(310, 250));
        QCOMPARE(d.maximumSize(), QSize(310, 250));
        const Qt::WindowFlags f = d.windowFlags();
        // The close box is required, and the minimize, maximize and context-help buttons must be
        // absent.
        QVERIFY(f.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!f.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!f.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!f.testFlag(Qt::WindowContextHelpButtonHint));
    }

    void components()
    {
        TfrmAbout d;
        const QPixmap pic = d.findChild<QLabel *>("Image1")->pixmap();
        QVERIFY(!pic.isNull()); // the built-in picture was found
        // The picture is as large as the whole window and sits at its origin, so it fills the
        // dialog behind the other parts.
        QCOMPARE(pic.size(), QSize(310, 250));
        QCOMPARE(d.findChild<QLabel *>("Image1")->geometry(), QRect(0, 0, 310, 250));

        QCOMPARE(d.findChild<QLabel *>("Label1")->text(), QStringLiteral("Vorn Tallisk"));
        QCOMPARE(d.findChild<QLabel *>("Label1")->font().family(), QStringLiteral("Arial"));
        QCOMPARE(d.findChild<QLabel *>("Label1")->font().pixelSize(), 16);
        QVERIFY(d.findChild<QLabel *>("Label1")->font().bold());
        QCOMPARE(d.findChild<QLabel *>("Label1")->palette().color(QPalette::WindowText), QColor(0xC0, 0xC0, 0xC0));
        // Only the vertical order is fixed, not exact positions: Label1 sits near the top, the
        // 2-pixel line below it, and the memo below the line.
        QVERIFY(d.findChild<QLabel *>("Label1")->y() < 20);

        QCOMPARE(d.findChild<QFrame *>("Shape1")->height(), 2);
        // The frame's Window colour is painted only when autoFillBackground is set, which is what
        // makes the line solid white.
        QVERIFY(d.findChild<QFrame *>("Shape1")->autoFillBackground());
        QCOMPARE(d.findChild<QFrame *>("Shape1")->palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(d.findChild<QFrame *>("Shape1")->y() >= d.findChild<QLabel *>("Label1")->geometry().bottom());

        QPlainTextEdit *m = d.findChild<QPlainTextEdit *>("Memo1");
        QVERIFY(m->isReadOnly());
        QCOMPARE(m->palette().color(QPalette::Base), QColor(Qt::white));
        QCOMPARE(m->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // The memo shows an arrow instead of a text cursor, and Tab does not move into it,
        // although it still receives the focus when the window opens.
        QCOMPARE(m->viewport()->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(!(m->focusPolicy() & Qt::TabFocus));
        QVERIFY(m->y() > d.findChild<QFrame *>("Shape1")->geometry().bottom());
        QVERIFY(m->geometry().bottom() < 250);
        QVERIFY(m->height() > 250 / 2); // most of the window below the line
        const QString text = m->toPlainText();
        QVERIFY(text.contains(QStringLiteral("1.0.Beta")));
        QVERIFY(text.contains(QStringLiteral("MIT licence")));
        QVERIFY(text.contains(QStringLiteral("Copyright (c) the Vorn Tallisk developers")));
    }

    // Shown modally over its owner, centred on it, with the focus in the text box.
    void opensModalWithFocusOnText()
    {
        QWidget owner;
        owner.setGeometry(100, 100, 800, 600);
        owner.show();
        TfrmAbout d(&owner);
        QWidget *modal = nullptr, *focus = nullptr;
        QRect shownAt;
        // The callback is armed before exec() so that it runs while the dialog is showing modally;
        // exec() blocks until the callback closes the window.
        whenModal([&](QWidget *m) {
            modal = m;
            focus = m->focusWidget(); // gets the keyboard once the window is active
            shownAt = m->geometry();
            m->close(); // the close box
        });
        // Closing through the close box ends exec() with Rejected.
        QCOMPARE(d.exec(), int(QDialog::Rejected));
        QCOMPARE(modal, &d);
        QCOMPARE(focus, d.findChild<QPlainTextEdit *>("Memo1"));
        // The centres of the dialog and the owner must match within 2 pixels on each axis; on
        // failure the message reports the dialog's top-left corner.
        QVERIFY2(qAbs(shownAt.center().x() - owner.geometry().center().x()) <= 2 &&
                     qAbs(shownAt.center().y() - owner.geometry().center().y()) <= 2,
                 qPrintable(QStringLiteral("shown at %1,%2").arg(shownAt.x()).arg(shownAt.y())));
    }
};

QTEST_MAIN(AboutTest)
#include "about.moc"
