/*
 * Drives the main window in tests. ui() looks up its widgets and actions by object name.
 * connectMain stores a profile in an isolated registry, queues an answer for the saved-connections
 * dialog through whenModal, triggers Connect, and reports w.isConnected. Tree and grid helpers
 * read what the window shows, and typeIntoCell edits a DBGrid cell through its editor. SandboxSql
 * runs SQL over its own db::Connection to the sandbox server, and ScopedAccount creates a server
 * account on construction and drops it on destruction.
 */
#include "MainWindowFixture.h"
#include "Modal.h"
#include "Sandbox.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Quote.h"
#include "forms/DBGrid.h"
#include "forms/DBMemo.h"
#include "forms/DBNavigator.h"
#include "forms/StringGrid.h"
#include "forms/uMain.h"
#include "forms/uOpenCon.h"
#include "platform/Registry.h"
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>

namespace testsupport {

namespace {
// Finds a named child of the main window and aborts the run when it is missing, so no test goes on
// with a null widget.
template <class T> T *part(TfrmMain &w, const char *name)
{
    T *p = w.findChild<T *>(QString::fromLatin1(name));
    if (!p)
        qFatal("the main window has no %s", name);
    return p;
}
} // namespace

MainParts ui(TfrmMain &w)
{
    // Aggregate initialisation, so this order must match MainParts' field order.
    return {part<QTreeWidget>(w, "tv"),           part<QTabWidget>(w, "pc"),        part<QSplitter>(w, "Splitter1"),
            part<StringGrid>(w, "sgObject"),      part<QListWidget>(w, "listHide"), part<DBGrid>(w, "DBGrid1"),
            part<DBNavigator>(w, "DBNavigator1"), part<DBMemo>(w, "DBMemo1"),       part<QAction>(w, "mu11Connect"),
            part<QAction>(w, "mu12Disconnect"),   part<QMenu>(w, "mu20Db")};
}

Profile sandboxProfile(const QString &database)
{
    const SandboxSettings s = sandbox();
    return {s.host, QString::number(s.port), s.user, s.password, database};
}

void isolateProfileStore()
{
    // The static folder lives until the program ends, so every call points both hives at the same
    // directory and profiles written earlier stay visible.
    static QTemporaryDir dir;
    platform::Registry::setStoreRoot(platform::Hive::CurrentUser, dir.path());
    platform::Registry::setStoreRoot(platform::Hive::LocalMachine, dir.path());
}

namespace {
// The store's key and the slot the chosen profile is kept in.
const QString kStoreKey = QStringLiteral("Software\\Merovia Lab\\Quenbrook");
constexpr int kSlot = 1;

// Keeps the profile in the store, as the dialog's New would, but with the password plain (the
// dialog reads a plain one as it is), so that no key is needed for it.
void storeProfile(const Profile &p)
{
    isolateProfileStore();
    platform::Registry reg;
    if (!reg.openKey(kStoreKey, true))
        qFatal("connect: the profile store cannot be opened");
    // Every per-profile key gets the slot number appended; with kSlot 1 the host goes under
    // "Server1".
    const QString d = QString::number(kSlot);
    reg.writeInteger(QStringLiteral("jmlConnection"), 1);
    reg.writeString(QStringLiteral("LogConnection"), d);
    reg.writeString(QStringLiteral("Con") + d, QStringLiteral("sandbox"));
    reg.writeString(QStringLiteral("Nama") + d, QStringLiteral("sandbox"));
    reg.writeString(QStringLiteral("Server") + d, p.host);
    reg.writeString(QStringLiteral("Port") + d, p.port);
    reg.writeString(QStringLiteral("User") + d, p.user);
    reg.writeString(QStringLiteral("Database") + d, p.pass);
    reg.writeString(QStringLiteral("Table") + d, p.db);
}

// Answers the saved-connections dialog: OK on the stored profile's row, or Cancel.
void answerDialog(bool choose)
{
    // The callback gets whatever window turns modal; anything other than the dialog is closed so
    // the triggered action is not left waiting.
    whenModal([choose](QWidget *m) {
        auto *d = qobject_cast<TfrmOpenConnection *>(m);
        if (!d) {
            qWarning("connect: the saved-connections dialog did not open");
            m->close();
            return;
        }
        if (!choose) {
            clickButton(d, QStringLiteral("btCancel"));
            return;
        }
        // rowSlots() lists the store slot shown on each dialog row; the +1 skips the grid's first
        // row, so slot 1 listed first selects grid row 1.
        const std::vector<int> &listed = d->rowSlots();
        const auto at = std::find(listed.begin(), listed.end(), kSlot);
        if (at == listed.end()) {
            qWarning("connect: the saved-connections dialog does not list the profile");
            d->reject();
            return;
        }
        d->findChild<StringGrid *>(QStringLiteral("sg"))->setRow(int(at - listed.begin()) + 1);
        clickButton(d, QStringLiteral("btOK"));
    });
}
} // namespace

bool connectMain(TfrmMain &w, const Profile &p, QList<BoxWatcher::Box> *boxes)
{
    storeProfile(p);
    // The answer is queued before triggering, so it is in place when Connect opens the dialog.
    answerDialog(true);
    // The watcher lives across the trigger so it sees the boxes Connect raises; its list is copied
    // out before it is destroyed.
    BoxWatcher watcher;
    ui(w).mu11Connect->trigger();
    if (boxes)
        *boxes = watcher.boxes();
    return w.isConnected;
}

void cancelConnect(TfrmMain &w)
{
    answerDialog(false);
    ui(w).mu11Connect->trigger();
}

void disconnectMain(TfrmMain &w)
{
    BoxWatcher watcher;
    ui(w).mu12Disconnect->trigger();
}

void selectNode(TfrmMain &w, QTreeWidgetItem *node, QList<BoxWatcher::Box> *boxes)
{
    BoxWatcher watcher;
    ui(w).tv->setCurrentItem(node);
    if (boxes)
        *boxes = watcher.boxes();
}

QTreeWidgetItem *nodeAt(TfrmMain &w, const QStringList &path)
{
    // An empty path gives the root itself; otherwise each text picks a child of the node reached
    // so far.
    QTreeWidgetItem *n = w.rootNode();
    for (const QString &t : path)
        n = TfrmMain::childByText(n, t);
    return n;
}

QStringList childTexts(QTreeWidgetItem *node)
{
    QStringList out;
    // A null node yields an empty list.
    for (int i = 0; node && i < node->childCount(); ++i)
        out << node->child(i)->text(0);
    return out;
}

QStringList gridNames(TfrmMain &w)
{
    StringGrid *g = ui(w).sgObject;
    QStringList out;
    // Row 0 is skipped, and column 0 of every later row is collected.
    for (int r = 1; r < g->rowCount(); ++r)
        out << g->cell(0, r);
    return out;
}

void typeIntoCell(DBGrid *grid, int row, int col, const QString &text)
{
    const QModelIndex idx = grid->model()->index(row, col);
    grid->setCurrentIndex(idx);
    grid->edit(idx);
    QLineEdit *editor = nullptr;
    // The editor is taken to be a QLineEdit child visible within the grid; if several are, the
    // last one found wins.
    for (QLineEdit *e : grid->findChildren<QLineEdit *>())
        if (e->isVisibleTo(grid))
            editor = e;
    // On failure QVERIFY records it and returns from this function without typing.
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate hands the text over from the event loop
}

SandboxSql::SandboxSql(const QString &user, const QString &password) : conn_(std::make_unique<db::Connection>())
{
    const SandboxSettings s = sandbox();
    conn_->hostName = s.host;
    conn_->port = s.port;
    // An empty user means the sandbox's own account and password; a given password is then
    // ignored.
    conn_->user = user.isEmpty() ? s.user : user;
    conn_->password = user.isEmpty() ? s.password : password;
    conn_->open();
}

SandboxSql::~SandboxSql() = default;

void SandboxSql::exec(const QString &sql)
{
    conn_->execute(sql);
}

void SandboxSql::execAll(const QStringList &statements)
{
    for (const QString &s : statements)
        conn_->execute(s);
}

QString SandboxSql::value(const QString &sql)
{
    const auto rs = conn_->query(sql);
    // No result set or zero rows gives an empty string; otherwise only row 0, column 0 is read.
    return rs && rs->rowCount() > 0 ? rs->text(0, 0) : QString();
}

QStringList SandboxSql::column(const QString &sql, int col)
{
    QStringList out;
    const auto rs = conn_->query(sql);
    for (qint64 r = 0; rs && r < rs->rowCount(); ++r)
        out << rs->text(r, col);
    return out;
}

QList<QStringList> SandboxSql::rows(const QString &sql)
{
    QList<QStringList> out;
    const auto rs = conn_->query(sql);
    for (qint64 r = 0; rs && r < rs->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < rs->columnCount(); ++c)
            cells << rs->text(r, c);
        out << cells;
    }
    return out;
}

QStringList SandboxSql::header(const QString &sql)
{
    QStringList out;
    const auto rs = conn_->query(sql);
    for (int c = 0; rs && c < rs->columnCount(); ++c)
        out << rs->columns().at(c).name;
    return out;
}

QString SandboxSql::errorOf(const QString &sql)
{
    try {
        // Returns the db::Error message, or an empty string when the query succeeds; other
        // exception types propagate.
        conn_->query(sql);
    } catch (const db::Error &e) {
        return e.message();
    }
    return {};
}

QStringList SandboxSql::databases()
{
    return conn_->databaseNames();
}

namespace {
QString account(const QString &user)
{
    // The host part '%' makes the account match any client host.
    return db::quoteLiteral(user, db::LiteralEscapes::Backslash) + QStringLiteral("@'%'");
}
} // namespace

ScopedAccount::ScopedAccount(const QString &user, const QString &password, const QString &pattern)
    : user_(user), password_(password)
{
    SandboxSql admin;
    // Dropping first lets construction succeed when an earlier run left the account behind.
    admin.exec(QStringLiteral("drop user if exists ") + account(user));
    admin.exec(QStringLiteral("create user ") + account(user) + QStringLiteral(" identified by ") +
               db::quoteLiteral(password, db::LiteralEscapes::Backslash));
    // With a pattern, the account gets every privilege on pattern.*; with an empty one it gets no
    // grant at all.
    if (!pattern.isEmpty())
        admin.exec(QStringLiteral("grant all privileges on ") + db::quoteIdent(pattern) + QStringLiteral(".* to ") +
                   account(user));
}

ScopedAccount::~ScopedAccount()
{
    // Failures are swallowed, since an exception leaving a destructor would end the program.
    try {
        SandboxSql admin;
        admin.exec(QStringLiteral("drop user if exists ") + account(user_));
    } catch (...) {
    }
}

Profile ScopedAccount::profile(const QString &database) const
{
    // Starts from the sandbox host and port and swaps in this account's name and password.
    Profile p = sandboxProfile(database);
    p.user = user_;
    p.pass = password_;
    return p;
}

} // namespace testsupport
