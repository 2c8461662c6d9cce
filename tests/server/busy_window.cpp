// Long statements in the main window: the window keeps drawing and its timers fire while a
// statement runs, input meant for it is dropped rather than put off, a busy window shows the
// statement after about half a second, and Cancel (or Escape) stops it on the server and gives
// control back. Leaving the program while a statement runs asks the same question first.
#include "db/Error.h"
#include "forms/DBGrid.h"
#include "forms/DBNavigator.h"
#include "forms/ErrorBox.h"
#include "forms/uMain.h"
#include "support/PrivateServer.h"
#include "support/SqlFixtures.h"
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

using namespace testsupport;

namespace {

const QString kDb = QStringLiteral("vt_busy_win");
const QString kStopQuestion = QStringLiteral("Stop the statement that is running?\n\n"
                                             "If it changes data, the server may or may not carry out the change.");
const QString kCancelled =
    QStringLiteral("The statement was cancelled. The server may or may not have carried it out.");

// Answers the message boxes in turn with the given buttons (then OK), recording each.
class Answers {
public:
    explicit Answers(QStringList buttons) : buttons_(std::move(buttons))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(10);
    }
    QList<BoxWatcher::Box> seen;

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == last_)
            return;
        last_ = box;
        seen.append({box->windowTitle(), box->text(), int(box->icon())});
        const QString want = buttons_.isEmpty() ? QStringLiteral("OK") : buttons_.takeFirst();
        for (QAbstractButton *b : box->buttons())
            if (b->text().remove(QLatin1Char('&')).compare(want, Qt::CaseInsensitive) == 0) {
                b->click();
                return;
            }
        box->reject();
    }
    QStringList buttons_;
    QTimer timer_;
    QPointer<QMessageBox> last_;
};

QDialog *busyWindow(TfrmMain &w)
{
    return w.findChild<QDialog *>(QStringLiteral("BusyWindow"));
}

// Presses the busy window's Cancel whenever it shows, from a moment on; remembers when it first did.
class CancelWhenBusy {
public:
    CancelWhenBusy(TfrmMain &w, int fromMs) : w_(w)
    {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this, fromMs] {
            QDialog *b = busyWindow(w_);
            if (clock_.elapsed() < fromMs || !b || !b->isVisible() || QApplication::activeModalWidget())
                return;
            auto *cancel = b->findChild<QPushButton *>(QStringLiteral("btCancel"));
            if (!cancel || !cancel->isEnabled())
                return;
            if (!firstAt.isValid()) {
                firstAt.start();
                shownText = b->findChild<QLabel *>(QStringLiteral("lbWhat"))->text();
            }
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        timer_.start(20);
    }
    QElapsedTimer firstAt;
    QString shownText;

private:
    TfrmMain &w_;
    QElapsedTimer clock_;
    QTimer timer_;
};

enum class How { CancelButton, EscapeInBusyWindow, EscapeInMainWindow };

} // namespace

Q_DECLARE_METATYPE(How)

class BusyWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SandboxSql> probe;
    std::unique_ptr<ScopedAccount> account;

    static QsciScintilla *editor(TfrmMain &w) { return part<QsciScintilla>(w, "sqlEditor"); }

    static QString sessionId(TfrmMain &w) { return w.zc.query(QStringLiteral("select connection_id()"))->text(0, 0); }

    // Whether the server runs a statement for the session right now.
    bool running(const QString &id)
    {
        return probe->value(QStringLiteral("select count(*) from information_schema.processlist where id = ") + id +
                            QStringLiteral(" and command <> 'Sleep'")) != QLatin1String("0");
    }

    void openEditorWith(TfrmMain &w, const QString &sql)
    {
        part<QTabWidget>(w, "pc")->setCurrentIndex(2);
        editor(w)->setText(sql);
        focusInWindow(w, editor(w));
    }

    static void runEditor(TfrmMain &w) { QTest::keyClick(editor(w), Qt::Key_F9, Qt::ControlModifier); }

private slots:
    void initTestCase()
    {
        forms::setTerminateHandler([] { QFAIL("the error box's Cancel was pressed"); });
        isolateProfileStore();
        probe = std::make_unique<SandboxSql>();
        account = std::make_unique<ScopedAccount>(QStringLiteral("vt_busy_user"), QStringLiteral("busy-pw"),
                                                  QStringLiteral("vt\\_busy\\_win%"));
    }

    void init()
    {
        probe->exec(QStringLiteral("drop database if exists ") + kDb);
        probe->exec(QStringLiteral("create database ") + kDb);
        probe->exec(QStringLiteral("create table ") + kDb +
                    QStringLiteral(".items (id int primary key, name varchar(20)) engine=InnoDB"));
        probe->exec(QStringLiteral("insert into ") + kDb + QStringLiteral(".items values (1, 'pen'), (2, 'ink')"));
    }

    void cleanupTestCase()
    {
        probe->exec(QStringLiteral("drop database if exists ") + kDb);
        account.reset();
    }

    // SELECT SLEEP(30) from the SQL editor, stopped by Cancel or Escape.
    void sleepInTheEditor_data()
    {
        QTest::addColumn<How>("how");
        QTest::newRow("Cancel") << How::CancelButton;
        QTest::newRow("Escape in the busy window") << How::EscapeInBusyWindow;
        QTest::newRow("Escape in the main window") << How::EscapeInMainWindow;
    }

    void sleepInTheEditor()
    {
        QFETCH(How, how);
        TfrmMain w;
        w.show();
        QVERIFY(connectMain(w, account->profile(kDb)));
        const QString id = sessionId(w);
        QTreeWidget *tv = ui(w).tv;
        QTreeWidgetItem *selected = tv->currentItem();
        QTreeWidgetItem *other = nodeAt(w, {kDb});
        QVERIFY(selected && other && selected != other);
        openEditorWith(w, QStringLiteral("SELECT SLEEP(30)"));

        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(20);
        // A click on another node and keys for the editor while the statement runs, as an
        // impatient user would: none of it may act, now or later.
        QTimer::singleShot(300, &w, [&] {
            const QPoint at = tv->visualItemRect(other).center();
            QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, at);
            QTest::keyClicks(editor(w), QStringLiteral("x"));
            QTest::keyClick(editor(w), Qt::Key_F9, Qt::ControlModifier);
        });
        bool shown = false;
        QString shownText, elapsedText;
        int ticksBefore = 0;
        QElapsedTimer sinceCancel;
        QTimer::singleShot(900, &w, [&] {
            QDialog *b = busyWindow(w);
            if (!b)
                return;
            shown = b->isVisible();
            shownText = b->findChild<QLabel *>(QStringLiteral("lbWhat"))->text();
            elapsedText = b->findChild<QLabel *>(QStringLiteral("lbElapsed"))->text();
            ticksBefore = ticks;
            sinceCancel.start();
            switch (how) {
            case How::CancelButton:
                QTest::mouseClick(b->findChild<QPushButton *>(QStringLiteral("btCancel")), Qt::LeftButton);
                break;
            case How::EscapeInBusyWindow:
                QTest::keyClick(b, Qt::Key_Escape);
                break;
            case How::EscapeInMainWindow:
                QTest::keyClick(tv, Qt::Key_Escape);
                break;
            }
        });

        Answers answers({QStringLiteral("Yes")});
        QElapsedTimer clock;
        clock.start();
        runEditor(w);
        const qint64 afterCancel = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;

        QVERIFY2(shown, "the busy window did not show during the statement");
        QCOMPARE(shownText, QStringLiteral("SELECT SLEEP(30)"));
        QVERIFY2(elapsedText.startsWith(QStringLiteral("Elapsed: 0:0")), qPrintable(elapsedText));
        QVERIFY2(ticksBefore >= 10, qPrintable(QString::number(ticksBefore)));
        QVERIFY2(afterCancel >= 0 && afterCancel < 2000, qPrintable(QString::number(afterCancel)));
        QVERIFY(!running(id));
        // The question, then the handler ends as after a failed statement: the error box.
        QCOMPARE(answers.seen.size(), 2);
        QCOMPARE(answers.seen[0].text, kStopQuestion);
        QCOMPARE(answers.seen[0].title, forms::appTitle());
        QCOMPARE(answers.seen[1].text, forms::errorBoxText(kCancelled));
        QCOMPARE(answers.seen[1].icon, int(QMessageBox::Critical));
        QCOMPARE(w.dsEditor->columnCount(), 0);
        QVERIFY(!busyWindow(w)->isVisible());

        // Nothing sent during the wait acts afterwards either.
        QTest::qWait(300);
        QCOMPARE(tv->currentItem(), selected);
        QCOMPARE(editor(w)->text(), QStringLiteral("SELECT SLEEP(30)"));
        QVERIFY(!running(id));
        QCOMPARE(answers.seen.size(), 2);
        QCOMPARE(sessionId(w), id); // KILL QUERY stopped the statement; the session stays
    }

    // A post in the Data Browser waits for a row another session holds (SELECT ... FOR UPDATE).
    void postWaitingForALockedRow()
    {
        TfrmMain w;
        w.show();
        QVERIFY(connectMain(w, account->profile(kDb)));
        selectNode(w, nodeAt(w, {kDb, QStringLiteral("items")}));
        const QString id = sessionId(w);
        DBGrid *grid = ui(w).DBGrid1;
        SandboxSql holder(QStringLiteral("vt_busy_user"), QStringLiteral("busy-pw"));
        holder.exec(QStringLiteral("start transaction"));
        holder.exec(QStringLiteral("select * from ") + kDb + QStringLiteral(".items where id = 1 for update"));
        typeIntoCell(grid, 0, 1, QStringLiteral("quill"));

        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(20);
        QTimer::singleShot(300, &w, [&] {
            // Another row: the grid would move there and post again.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(1, 1)).center());
        });
        {
            CancelWhenBusy canceller(w, 900);
            Answers answers({QStringLiteral("Yes")});
            ui(w).DBNavigator1->click(DBNavigator::nbPost);
            const qint64 afterCancel = canceller.firstAt.isValid() ? canceller.firstAt.elapsed() : -1;

            QVERIFY2(canceller.shownText.startsWith(QStringLiteral("UPDATE ")), qPrintable(canceller.shownText));
            QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
            QVERIFY2(afterCancel >= 0 && afterCancel < 2000, qPrintable(QString::number(afterCancel)));
            QVERIFY(!running(id));
            QVERIFY2(answers.seen.size() >= 2, qPrintable(QString::number(answers.seen.size())));
            QCOMPARE(answers.seen[0].text, kStopQuestion);
            QVERIFY2(answers.seen[1].text.contains(QStringLiteral("may or may not")), qPrintable(answers.seen[1].text));
            QCOMPARE(grid->currentIndex().row(), 0);
        }

        // Once the lock is gone, nothing goes out again on its own.
        holder.exec(QStringLiteral("rollback"));
        QTest::qWait(500);
        QCOMPARE(probe->value(QStringLiteral("select name from ") + kDb + QStringLiteral(".items where id = 1")),
                 QStringLiteral("pen"));
        QCOMPARE(grid->currentIndex().row(), 0);
    }

    // Closing the main window or Exit while a statement runs asks the question of Cancel: No
    // leaves the statement running, Yes stops it, and the window closes once the handler is done.
    void leavingWhileAStatementRuns_data()
    {
        QTest::addColumn<bool>("byExit");
        QTest::newRow("title-bar close") << false;
        QTest::newRow("Exit") << true;
    }

    void leavingWhileAStatementRuns()
    {
        QFETCH(bool, byExit);
        TfrmMain w;
        w.show();
        QVERIFY(connectMain(w, account->profile(kDb)));
        const QString id = sessionId(w);
        openEditorWith(w, QStringLiteral("SELECT SLEEP(30)"));
        const auto leave = [&] {
            if (byExit)
                w.findChild<QAction *>(QStringLiteral("mu13Exit"))->trigger();
            else
                w.close();
        };
        bool runningAfterNo = false, visibleAfterNo = false;
        QTimer::singleShot(300, &w, [&] {
            leave(); // answered No
            visibleAfterNo = w.isVisible();
            runningAfterNo = running(id);
        });
        QElapsedTimer sinceYes;
        QTimer::singleShot(700, &w, [&] {
            sinceYes.start();
            leave(); // answered Yes
        });
        Answers answers({QStringLiteral("No"), QStringLiteral("Yes")});
        runEditor(w);
        QVERIFY2(sinceYes.isValid() && sinceYes.elapsed() < 2000, qPrintable(QString::number(sinceYes.elapsed())));
        QVERIFY(visibleAfterNo);
        QVERIFY(runningAfterNo);
        QCOMPARE(answers.seen.size(), 3);
        QCOMPARE(answers.seen[0].text, kStopQuestion);
        QCOMPARE(answers.seen[1].text, kStopQuestion);
        QCOMPARE(answers.seen[2].text, forms::errorBoxText(kCancelled));
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 2000);
        QVERIFY(!w.zc.isOpen());
        QVERIFY(!running(id));
    }

    // Work that comes back at once shows nothing.
    void quickWorkShowsNothing()
    {
        TfrmMain w;
        w.show();
        QDialog *b = busyWindow(w);
        QVERIFY(b);
        int shows = 0;
        struct ShowCounter : QObject {
            int *n;
            explicit ShowCounter(int *c) : n(c) {}
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Show)
                    ++*n;
                return false;
            }
        } counter(&shows);
        QVERIFY(connectMain(w, account->profile(kDb)));
        selectNode(w, nodeAt(w, {kDb, QStringLiteral("items")}));
        b->installEventFilter(&counter);
        typeIntoCell(ui(w).DBGrid1, 0, 1, QStringLiteral("quill"));
        ui(w).DBNavigator1->click(DBNavigator::nbPost);
        openEditorWith(w, QStringLiteral("select 1"));
        QVERIFY(boxesDuring([&] { runEditor(w); }).isEmpty());
        QTest::qWait(200);
        QCOMPARE(shows, 0);
        QCOMPARE(probe->value(QStringLiteral("select name from ") + kDb + QStringLiteral(".items where id = 1")),
                 QStringLiteral("quill"));
    }

    // The server freezes (SIGSTOP) while a post waits for it: neither the statement nor a KILL
    // QUERY gets an answer, so Cancel cuts the session and gives control back within a few
    // seconds; once the server answers again, the next action works on a new session.
    void frozenServerDuringAPost()
    {
        PrivateServer server;
        server.exec(
            {QStringLiteral("create database ") + kDb,
             QStringLiteral("create table ") + kDb + QStringLiteral(".items (id int primary key, name varchar(20))"),
             QStringLiteral("insert into ") + kDb + QStringLiteral(".items values (1, 'pen'), (2, 'ink')")});
        TfrmMain w;
        w.show();
        QVERIFY(connectMain(w, {server.host(), QString::number(server.port()), server.user(), server.password(), {}}));
        selectNode(w, nodeAt(w, {kDb, QStringLiteral("items")}));
        const QString id = sessionId(w);
        typeIntoCell(ui(w).DBGrid1, 0, 1, QStringLiteral("quill"));

        server.pause();
        {
            CancelWhenBusy canceller(w, 900);
            Answers answers({QStringLiteral("Yes"), QStringLiteral("OK"), QStringLiteral("Yes")});
            ui(w).DBNavigator1->click(DBNavigator::nbPost);
            const qint64 afterCancel = canceller.firstAt.isValid() ? canceller.firstAt.elapsed() : -1;
            QVERIFY2(afterCancel >= 0 && afterCancel < 6000, qPrintable(QString::number(afterCancel)));
            QVERIFY2(answers.seen.size() >= 2, qPrintable(QString::number(answers.seen.size())));
            QCOMPARE(answers.seen[0].text, kStopQuestion);
            QVERIFY2(answers.seen[1].text.contains(QStringLiteral("may or may not")), qPrintable(answers.seen[1].text));
            QVERIFY(!busyWindow(w)->isVisible());
        }

        server.resume();
        const QString newId = sessionId(w);
        QVERIFY(newId != id);
        QList<BoxWatcher::Box> boxes;
        selectNode(w, nodeAt(w, {kDb}), &boxes);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.isEmpty() ? QString() : boxes.first().text));
    }
};

QTEST_MAIN(BusyWindowTest)
#include "busy_window.moc"
