// The properties window: the create statement in a plain editor with line numbers.
#include "forms/uProper.h"
#include "support/Modal.h"
#include <QPushButton>
#include <QTabWidget>
#include <Qsci/qsciscintilla.h>
#include <QtTest>

// Each private slot below runs as a separate test, and each builds its own dialog on the stack.
class ProperWindow : public QObject {
    Q_OBJECT
private slots:
    void layoutAndEditor()
    {
        TfrmProperties w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Properties"));
        QCOMPARE(w.size(), QSize(368, 374));
        QCOMPARE(w.findChild<QTabWidget *>("Notebook1")->count(), 1);
        QCOMPARE(w.findChild<QTabWidget *>("Notebook1")->tabText(0), QStringLiteral("Source"));
        QCOMPARE(w.findChild<QPushButton *>("btClose")->text(), QStringLiteral("&Close"));
        // Neither the maximize hint nor the minimize hint may be set on the dialog.
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));

        QsciScintilla *ed = w.findChild<QsciScintilla *>("mmsource");
        // With no lexer the statement is shown as plain text, with no syntax colouring.
        QCOMPARE(ed->lexer(), nullptr);
        QVERIFY(ed->marginLineNumbers(0));
        QVERIFY(ed->marginWidth(0) > 0);
        QCOMPARE(ed->font().family().toLower(), QStringLiteral("courier"));
        // QFontInfo reports the font that was actually resolved, not only the one that was
        // requested.
        QCOMPARE(QFontInfo(ed->font()).pixelSize(), 16);

        const QString sql = QStringLiteral("CREATE TABLE `t` (\n  `id` int(11) NOT NULL,\n  PRIMARY KEY (`id`)\n)");
        w.setSource(sql);
        QCOMPARE(ed->lines(), 4);
        QCOMPARE(ed->text(1), QStringLiteral("  `id` int(11) NOT NULL,\n"));
        // The whole text comes back unchanged, so setSource stores the statement as it was given.
        QCOMPARE(ed->text(), sql);
    }

    void closeButtonEndsTheWindow()
    {
        TfrmProperties w;
        // The click has to be set up before exec, because exec blocks until the dialog closes.
        testsupport::whenModal([](QWidget *m) { testsupport::clickButton(m, QStringLiteral("btClose")); });
        w.exec();
        QVERIFY(!w.isVisible());
    }
};

// QTEST_MAIN creates the application object and runs the private slots as tests.
QTEST_MAIN(ProperWindow)
#include "proper_window.moc"
