// Drives the real main window offscreen and times what a user waits for.
//
//   bench_mainwindow tree   [--port P] [--statements FILE]
//       "&Connect" with a confirmed profile until the caption reads "Vorn Tallisk - Ready".
//       FILE receives the statements the tree build sent, in order, for the command-line client.
//   bench_mainwindow browse --db D --table T --rows N
//       selecting the table's node until the Data Browser's grid holds all N rows.
//   bench_mainwindow sql    --db D --table T --rows N
//       "select * from D.T" in the SQL editor, Ctrl+F9, until the result grid holds all N rows.
//   bench_mainwindow bigcell --db D --table T [--memo]
//       a table of one row whose second column holds one large value: selecting its node until the
//       Data Browser's grid is painted (ms), the slowest of five repaints of the grid (repaint_ms)
//       and, with --memo, a click on the value's cell until the memo shows it (memo_ms), the slowest
//       of twenty keystrokes typed into the memo at the start and at the end of the value until the
//       memo is painted again (key_ms), and the slowest of four resizes of the window with the memo
//       showing until the window is painted (resize_ms); grid_growth is the peak memory growth up to
//       the repaints, peak_growth the one up to the end.
//
// The server comes from VT_TEST_HOST, VT_TEST_PORT (or --port), VT_TEST_USER, VT_TEST_PASSWORD.
// Prints key=value pairs on one line: ms (the timed span), and for browse and sql also rows,
// text_bytes (sum of the cells' text lengths) and peak_growth (peak resident memory growth
// during the timed span, bytes); bigcell prints value_bytes and peak_growth over all its steps.
#include "db/Quote.h"
#include "db/Statements.h"
#include "forms/DBGrid.h"
#include "forms/DBMemo.h"
#include "forms/uMain.h"
#include "forms/uOpenCon.h"
#include "platform/Registry.h"
#include "ui_uMain.h"
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "bench_mainwindow: %s\n", qPrintable(why));
    std::fflush(stderr);
    std::_Exit(1);
}

qint64 statusKb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(k, 0) == 0)
            return std::atoll(line.c_str() + k.size());
    return -1;
}

// Starts a fresh peak: from here VmHWM follows the resident size of the timed span only.
// Kernels without the reset leave VmHWM as it was; the growth is then an upper bound.
qint64 resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusKb("VmRSS");
}

// A message box during a timed run means something failed: report it instead of waiting forever.
void watchForBoxes()
{
    auto *t = new QTimer(qApp);
    QObject::connect(t, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            fail(QStringLiteral("the program showed a message: ") + box->text());
    });
    t->start(50);
}

struct Args {
    QString mode, db, table, statements;
    int port = 0;
    qint64 rows = 0;
    bool memo = false;
};

Args parse(const QStringList &a)
{
    Args r;
    if (a.size() < 2)
        fail(QStringLiteral("usage: bench_mainwindow tree|browse|sql [options]"));
    r.mode = a.at(1);
    for (int i = 2; i < a.size(); i += 2) {
        if (a.at(i) == QLatin1String("--memo")) {
            r.memo = true;
            --i;
            continue;
        }
        if (i + 1 >= a.size())
            fail(QStringLiteral("a value is missing after ") + a.at(i));
        const QString &k = a.at(i), &v = a.at(i + 1);
        if (k == QLatin1String("--port"))
            r.port = v.toInt();
        else if (k == QLatin1String("--db"))
            r.db = v;
        else if (k == QLatin1String("--table"))
            r.table = v;
        else if (k == QLatin1String("--rows"))
            r.rows = v.toLongLong();
        else if (k == QLatin1String("--statements"))
            r.statements = v;
        else
            fail(QStringLiteral("unknown option ") + k);
    }
    if (!r.port)
        r.port = qEnvironmentVariableIntValue("VT_TEST_PORT");
    return r;
}

// "&Connect": the sandbox's profile is kept in the (private) profile store, and the
// saved-connections dialog is answered with OK on it as soon as it is shown; the clock starts
// when the profile is confirmed. Returns the milliseconds until "Ready".
double connectWindow(TfrmMain &w, int port)
{
    {
        // The password is kept plain, which the dialog reads as it is: no key is needed for it.
        platform::Registry reg;
        if (!reg.openKey(QStringLiteral("Software\\Merovia Lab\\Quenbrook"), true))
            fail(QStringLiteral("the profile store cannot be opened"));
        reg.writeInteger(QStringLiteral("jmlConnection"), 1);
        reg.writeString(QStringLiteral("LogConnection"), QStringLiteral("1"));
        reg.writeString(QStringLiteral("Con1"), QStringLiteral("sandbox"));
        reg.writeString(QStringLiteral("Nama1"), QStringLiteral("sandbox"));
        reg.writeString(QStringLiteral("Server1"), qEnvironmentVariable("VT_TEST_HOST"));
        reg.writeString(QStringLiteral("Port1"), QString::number(port));
        reg.writeString(QStringLiteral("User1"), qEnvironmentVariable("VT_TEST_USER"));
        reg.writeString(QStringLiteral("Database1"), qEnvironmentVariable("VT_TEST_PASSWORD"));
        reg.writeString(QStringLiteral("Table1"), QString());
    }
    QElapsedTimer clock;
    QTimer::singleShot(0, [&] {
        auto *d = qobject_cast<TfrmOpenConnection *>(QApplication::activeModalWidget());
        if (!d)
            fail(QStringLiteral("the Open Connection dialog did not appear"));
        auto *ok = d->findChild<QAbstractButton *>(QStringLiteral("btOK"));
        if (!ok || d->rowSlots() != std::vector<int>{1})
            fail(QStringLiteral("the Open Connection dialog does not list the profile"));
        clock.start();
        ok->click(); // the only row is selected when the dialog opens
    });
    try {
        w.mu11ConnectClick();
    } catch (const std::exception &e) {
        fail(QStringLiteral("connect failed: ") + QString::fromUtf8(e.what()));
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    if (w.windowTitle() != QLatin1String("Vorn Tallisk - Ready"))
        fail(QStringLiteral("caption after connect: ") + w.windowTitle());
    return ms;
}

// The statements the tree build sends, rebuilt from the tree it produced, so that the
// command-line client does exactly the same work.
void writeStatements(TfrmMain &w, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot write ") + path);
    QByteArray out = "show databases;\n";
    out += (db::listTableNames() + ";\n").toUtf8();
    QTreeWidgetItem *root = w.rootNode();
    for (int i = 0; root && i < root->childCount(); ++i) {
        QTreeWidgetItem *dbNode = root->child(i);
        const QString qdb = db::quoteIdent(dbNode->text(0));
        out += ("use " + qdb + ";\n").toUtf8();
        out += ("show table status from " + qdb + ";\n").toUtf8();
        for (int t = 0; t < dbNode->childCount(); ++t)
            out += ("show columns from " + db::quoteIdent(dbNode->child(t)->text(0)) + " from " + qdb + ";\n").toUtf8();
    }
    out += "show databases;\n"; // selecting the root lists the databases again
    f.write(out);
}

int countNodes(QTreeWidgetItem *n)
{
    int c = 1;
    for (int i = 0; i < n->childCount(); ++i)
        c += countNodes(n->child(i));
    return c;
}

void printMemory(qint64 rssBeforeKb, qint64 textBytes, qint64 rows)
{
    const qint64 hwm = statusKb("VmHWM");
    const qint64 growth = (hwm - rssBeforeKb) * 1024;
    std::printf(" rows=%lld text_bytes=%lld peak_growth=%lld", (long long)rows, (long long)textBytes,
                (long long)growth);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenbrook"));
    QApplication::setOrganizationName(QStringLiteral("Merovia Lab"));
    const Args a = parse(QApplication::arguments());
    if (qEnvironmentVariableIsEmpty("VT_TEST_HOST") || qEnvironmentVariableIsEmpty("VT_TEST_USER") || !a.port)
        fail(QStringLiteral(
            "the sandbox settings VT_TEST_HOST, VT_TEST_PORT, VT_TEST_USER, VT_TEST_PASSWORD are missing"));

    // The saved-connections dialog reads a profile store of its own, never the user's.
    QTemporaryDir store;
    platform::Registry::setStoreRoot(platform::Hive::CurrentUser, store.path());
    platform::Registry::setStoreRoot(platform::Hive::LocalMachine, store.path());

    auto *w = new TfrmMain;
    frmMain = w;
    w->show();
    QCoreApplication::processEvents();
    watchForBoxes();

    if (a.mode == QLatin1String("tree")) {
        const double ms = connectWindow(*w, a.port);
        QElapsedTimer painted;
        painted.start();
        QCoreApplication::processEvents();
        QTreeWidgetItem *root = w->rootNode();
        std::printf("ms=%.1f painted_ms=%.1f databases=%d nodes=%d\n", ms, ms + painted.nsecsElapsed() / 1e6,
                    root ? root->childCount() : 0, root ? countNodes(root) : 0);
        if (!a.statements.isEmpty())
            writeStatements(*w, a.statements);
    } else if (a.mode == QLatin1String("browse") || a.mode == QLatin1String("sql")) {
        if (a.db.isEmpty() || a.table.isEmpty() || a.rows <= 0)
            fail(QStringLiteral("--db, --table and --rows are needed"));
        connectWindow(*w, a.port);
        QCoreApplication::processEvents();
        const bool browse = a.mode == QLatin1String("browse");
        QElapsedTimer clock;
        qint64 rssBefore = 0;
        qint64 rows = 0;
        if (browse) {
            QTreeWidgetItem *node = w->tableNode(a.db, a.table);
            if (!node)
                fail(QStringLiteral("no tree node for ") + a.db + QLatin1Char('.') + a.table);
            w->ui->pc->setCurrentWidget(
                w->ui->TabSheet2); // the Data Browser page, as a user looking at the rows would have it
            QCoreApplication::processEvents();
            rssBefore = resetPeak();
            clock.start();
            w->ui->tv->setCurrentItem(node);   // runs the selection handler, which fills the grid
            QCoreApplication::processEvents(); // and the grid is painted
            rows = w->ui->DBGrid1->model() ? w->ui->DBGrid1->model()->rowCount() : 0;
        } else {
            w->ui->pc->setCurrentWidget(w->ui->TabSheet3); // the SQL Editor page
            w->ui->sqlEditor->setText(QStringLiteral("select * from ") + db::qualifiedName(a.db, a.table));
            // Window shortcuts (Ctrl+F9) need the active window, as the user's would be.
            QApplication::setActiveWindow(w);
            w->activateWindow();
            if (!QTest::qWaitForWindowActive(w))
                fail(QStringLiteral("the main window did not become active"));
            w->ui->sqlEditor->setFocus(Qt::OtherFocusReason);
            QCoreApplication::processEvents();
            rssBefore = resetPeak();
            clock.start();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9, Qt::ControlModifier);
            QCoreApplication::processEvents();
            rows = w->ui->DBGrid2->model() ? w->ui->DBGrid2->model()->rowCount() : 0;
            if (rows == 0)
                fail(QStringLiteral("Ctrl+F9 filled no rows (is the window active?)"));
        }
        const double ms = clock.nsecsElapsed() / 1e6;
        if (rows != a.rows)
            fail(QStringLiteral("the grid holds %1 rows, expected %2").arg(rows).arg(a.rows));
        std::printf("ms=%.1f", ms);
        // The result's text: every cell's bytes as the server sent them (NULL counts nothing).
        qint64 text = 0;
        if (browse) {
            const int cols = w->ztData.columnCount();
            for (qint64 r = 0; r < w->ztData.rowCount(); ++r)
                for (int c = 0; c < cols; ++c)
                    if (const db::Value v = w->ztData.value(r, c))
                        text += v->size();
        } else {
            const auto rs = w->qrEditor.result();
            for (qint64 r = 0; rs && r < rs->rowCount(); ++r)
                for (int c = 0; c < rs->columnCount(); ++c)
                    text += qint64(rs->raw(r, c).size());
        }
        printMemory(rssBefore, text, rows);
        std::printf("\n");
    } else if (a.mode == QLatin1String("bigcell")) {
        if (a.db.isEmpty() || a.table.isEmpty())
            fail(QStringLiteral("--db and --table are needed"));
        connectWindow(*w, a.port);
        QTreeWidgetItem *node = w->tableNode(a.db, a.table);
        if (!node)
            fail(QStringLiteral("no tree node for ") + a.db + QLatin1Char('.') + a.table);
        w->ui->pc->setCurrentWidget(w->ui->TabSheet2);
        QCoreApplication::processEvents();
        const qint64 rssBefore = resetPeak();
        QElapsedTimer clock;
        clock.start();
        w->ui->tv->setCurrentItem(node);
        QCoreApplication::processEvents();
        w->ui->DBGrid1->viewport()->repaint();
        const double openMs = clock.nsecsElapsed() / 1e6;
        if (w->ztData.rowCount() != 1 || w->ztData.columnCount() < 2)
            fail(QStringLiteral("the table should hold one row of two columns"));
        const auto value = w->ztData.bytes(0, 1);
        if (!value)
            fail(QStringLiteral("the value is NULL"));
        double repaintMs = 0;
        for (int i = 0; i < 5; ++i) {
            clock.restart();
            w->ui->DBGrid1->viewport()->repaint();
            repaintMs = std::max(repaintMs, clock.nsecsElapsed() / 1e6);
        }
        std::printf("ms=%.1f repaint_ms=%.1f grid_growth=%lld", openMs, repaintMs,
                    (long long)((statusKb("VmHWM") - rssBefore) * 1024));
        if (a.memo) {
            DBMemo *memo = w->ui->DBMemo1;
            clock.restart();
            w->DBGrid1CellClick(1);
            QCoreApplication::processEvents();
            memo->repaint();
            const double memoMs = clock.nsecsElapsed() / 1e6;
            // A large value is shown by the memo's byte editor.
            auto *editor = memo->findChild<QsciScintillaBase *>();
            const auto length = [editor] { return qint64(editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH)); };
            if (memo->memoHeight() == 0 || !editor || !editor->isVisible() || length() != qint64(value->size()))
                fail(QStringLiteral("the memo did not show the value"));
            std::printf(" memo_ms=%.1f", memoMs);

            // Keystrokes where a user starts typing: at the start (where the caret is after a
            // click at the top) and at the end.
            QApplication::setActiveWindow(w);
            w->activateWindow();
            memo->setFocus(Qt::OtherFocusReason);
            QCoreApplication::processEvents();
            QWidget *target = QApplication::focusWidget();
            if (target != editor)
                fail(QStringLiteral("the memo's editor did not take the focus"));
            double keyMs = 0;
            int typed = 0;
            for (const Qt::Key place : {Qt::Key_Home, Qt::Key_End}) {
                QTest::keyClick(target, place, Qt::ControlModifier);
                QCoreApplication::processEvents();
                for (int i = 0; i < 10; ++i, ++typed) {
                    clock.restart();
                    QTest::keyClick(target, Qt::Key(Qt::Key_A + i));
                    QCoreApplication::processEvents();
                    memo->repaint();
                    keyMs = std::max(keyMs, clock.nsecsElapsed() / 1e6);
                }
            }
            if (length() != qint64(value->size()) + typed)
                fail(QStringLiteral("the keystrokes did not reach the memo"));
            std::printf(" key_ms=%.1f", keyMs);

            double resizeMs = 0;
            const QSize size = w->size();
            for (const QSize to : {size + QSize(240, 160), size, size + QSize(-120, 80), size}) {
                clock.restart();
                w->resize(to);
                QCoreApplication::processEvents();
                w->repaint();
                resizeMs = std::max(resizeMs, clock.nsecsElapsed() / 1e6);
            }
            std::printf(" resize_ms=%.1f", resizeMs);
        }
        const qint64 growth = (statusKb("VmHWM") - rssBefore) * 1024;
        std::printf(" value_bytes=%lld peak_growth=%lld\n", (long long)value->size(), (long long)growth);
    } else {
        fail(QStringLiteral("unknown mode ") + a.mode);
    }
    std::fflush(stdout);
    delete w; // closes the connection cleanly (the proxy counts the session when it ends)
    return 0;
}
