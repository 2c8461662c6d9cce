// Times the edit of one row in the Data Browser, through the real main window offscreen: what a
// user waits for after changing a cell and leaving the row.
//
//   bench_keyless --db D --table T --column C --values A[,B...] [--row N] [--edits N]
//       selects the table's node; then, --edits times (default 1), types the next of the values
//       (A, B, A, ...) into column C of row N (default: the last row) and posts the row, timing each
//       post (the first one includes the work done once per row, such as the digest of a large
//       value). Prints ms (the median post), all (every post, in order) and statements (the
//       prepared statements the last post ran).
//
// The server comes from VT_TEST_HOST, VT_TEST_PORT, VT_TEST_USER, VT_TEST_PASSWORD.
#include "db/TableModel.h"
#include "forms/uMain.h"
#include "forms/uOpenCon.h"
#include "platform/Registry.h"
#include "ui_uMain.h"
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "bench_keyless: %s\n", qPrintable(why));
    std::fflush(stderr);
    std::_Exit(1);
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

// "&Connect" with the sandbox's profile, kept in the private profile store.
void connectWindow(TfrmMain &w)
{
    {
        platform::Registry reg;
        if (!reg.openKey(QStringLiteral("Software\\Merovia Lab\\Quenbrook"), true))
            fail(QStringLiteral("the profile store cannot be opened"));
        reg.writeInteger(QStringLiteral("jmlConnection"), 1);
        reg.writeString(QStringLiteral("LogConnection"), QStringLiteral("1"));
        reg.writeString(QStringLiteral("Con1"), QStringLiteral("sandbox"));
        reg.writeString(QStringLiteral("Nama1"), QStringLiteral("sandbox"));
        reg.writeString(QStringLiteral("Server1"), qEnvironmentVariable("VT_TEST_HOST"));
        reg.writeString(QStringLiteral("Port1"), qEnvironmentVariable("VT_TEST_PORT"));
        reg.writeString(QStringLiteral("User1"), qEnvironmentVariable("VT_TEST_USER"));
        reg.writeString(QStringLiteral("Database1"), qEnvironmentVariable("VT_TEST_PASSWORD"));
        reg.writeString(QStringLiteral("Table1"), QString());
    }
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<TfrmOpenConnection *>(QApplication::activeModalWidget());
        auto *ok = d ? d->findChild<QAbstractButton *>(QStringLiteral("btOK")) : nullptr;
        if (!ok)
            fail(QStringLiteral("the Open Connection dialog did not appear"));
        ok->click();
    });
    w.mu11ConnectClick();
    if (w.windowTitle() != QLatin1String("Vorn Tallisk - Ready"))
        fail(QStringLiteral("caption after connect: ") + w.windowTitle());
}

qint64 preparedRun(TfrmMain &w)
{
    const auto rs = w.zc.query(QStringLiteral("show session status like 'Com_stmt_execute'"));
    return rs && rs->rowCount() == 1 ? rs->text(0, 1).toLongLong() : -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenbrook"));
    QApplication::setOrganizationName(QStringLiteral("Merovia Lab"));
    QString dbName, table, column;
    QStringList values;
    qint64 row = -1;
    int edits = 1;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString &k = args.at(i), &v = args.at(i + 1);
        if (k == QLatin1String("--db"))
            dbName = v;
        else if (k == QLatin1String("--table"))
            table = v;
        else if (k == QLatin1String("--column"))
            column = v;
        else if (k == QLatin1String("--values"))
            values = v.split(QLatin1Char(','));
        else if (k == QLatin1String("--row"))
            row = v.toLongLong();
        else if (k == QLatin1String("--edits"))
            edits = v.toInt();
        else
            fail(QStringLiteral("unknown option ") + k);
    }
    if (dbName.isEmpty() || table.isEmpty() || column.isEmpty() || values.isEmpty() || edits < 1)
        fail(
            QStringLiteral("usage: bench_keyless --db D --table T --column C --values A[,B...] [--row N] [--edits N]"));
    if (qEnvironmentVariableIsEmpty("VT_TEST_HOST") || qEnvironmentVariableIsEmpty("VT_TEST_PORT"))
        fail(QStringLiteral("the sandbox settings VT_TEST_HOST, VT_TEST_PORT, VT_TEST_USER, VT_TEST_PASSWORD "
                            "are missing"));

    QTemporaryDir store;
    platform::Registry::setStoreRoot(platform::Hive::CurrentUser, store.path());
    platform::Registry::setStoreRoot(platform::Hive::LocalMachine, store.path());

    auto *w = new TfrmMain;
    frmMain = w;
    w->show();
    QCoreApplication::processEvents();
    watchForBoxes();
    connectWindow(*w);
    QTreeWidgetItem *node = w->tableNode(dbName, table);
    if (!node)
        fail(QStringLiteral("no tree node for ") + dbName + QLatin1Char('.') + table);
    w->ui->pc->setCurrentWidget(w->ui->TabSheet2);
    w->ui->tv->setCurrentItem(node);
    QCoreApplication::processEvents();
    db::TableModel *m = w->dsData;
    if (row < 0)
        row = m->rowCount() - 1;
    int col = -1;
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->fieldName(c) == column)
            col = c;
    if (col < 0 || row < 0 || row >= m->rowCount())
        fail(QStringLiteral("no column %1 or row %2").arg(column).arg(row));
    m->setCurrentRow(int(row));

    std::vector<double> ms;
    qint64 statements = -1;
    for (int i = 0; i < edits; ++i) {
        m->setFieldText(col, values.at(i % values.size()));
        const qint64 before = preparedRun(*w);
        QElapsedTimer clock;
        clock.start();
        try {
            m->post();
        } catch (const std::exception &e) {
            fail(QStringLiteral("the post failed: ") + QString::fromUtf8(e.what()));
        }
        QCoreApplication::processEvents();
        ms.push_back(clock.nsecsElapsed() / 1e6);
        statements = preparedRun(*w) - before;
        if (m->data(m->index(int(row), col)).toString() != values.at(i % values.size()))
            fail(QStringLiteral("the grid does not show the value written"));
    }
    QStringList all;
    for (double v : ms)
        all << QString::number(v, 'f', 1);
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    std::printf("ms=%.1f all=%s statements=%lld\n", median, qPrintable(all.join(QLatin1Char(','))),
                (long long)statements);
    std::fflush(stdout);
    delete w;
    return 0;
}
