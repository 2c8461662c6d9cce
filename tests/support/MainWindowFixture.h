#pragma once
#include "Modal.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class TfrmMain;
class QTreeWidgetItem;
class QTreeWidget;
class QTabWidget;
class QSplitter;
class QListWidget;
class QAction;
class QMenu;
class StringGrid;
class DBGrid;
class DBNavigator;
class DBMemo;
namespace db {
class Connection;
}

namespace testsupport {

// The main window's components that the connect and browse tests look at, found by name.
struct MainParts {
    QTreeWidget *tv;
    QTabWidget *pc;
    QSplitter *Splitter1;
    StringGrid *sgObject;
    QListWidget *listHide;
    DBGrid *DBGrid1;
    DBNavigator *DBNavigator1;
    DBMemo *DBMemo1;
    QAction *mu11Connect, *mu12Disconnect;
    QMenu *mu20Db;
};
MainParts ui(TfrmMain &w);

// What the saved-connections dialog hands over (all texts, the port as typed).
struct Profile {
    QString host, port, user, pass, db;
};

// The sandbox's test account as a profile (default database optional).
Profile sandboxProfile(const QString &database = {});

// Keeps the profile store of this test process in a temporary folder, so that opening the
// saved-connections dialog never touches the user's real store. Call once before the first connect.
void isolateProfileStore();

// Runs "&Connect" of the window with the dialog answered by this profile, as a user choosing it
// and pressing OK would. Message boxes shown meanwhile are answered with OK and, when `boxes` is
// given, recorded there. Returns whether the window is connected afterwards.
bool connectMain(TfrmMain &w, const Profile &p, QList<BoxWatcher::Box> *boxes = nullptr);
// Runs "&Connect" and cancels the dialog.
void cancelConnect(TfrmMain &w);
// Runs "&Disconnect     ".
void disconnectMain(TfrmMain &w);

// Selects a tree node as the user would (its change handler runs); boxes as for connectMain.
void selectNode(TfrmMain &w, QTreeWidgetItem *node, QList<BoxWatcher::Box> *boxes = nullptr);
// The node at a path of texts below the root ({} is the root itself), nullptr when absent.
QTreeWidgetItem *nodeAt(TfrmMain &w, const QStringList &path);
// The texts of a node's children in order.
QStringList childTexts(QTreeWidgetItem *node);
// The names in the object grid's first column, below its title row.
QStringList gridNames(TfrmMain &w);

// Types into a cell of a data grid through its editor, as a user would, and commits with Enter.
void typeIntoCell(DBGrid *grid, int row, int col, const QString &text);

// A separate connection to the sandbox for setting up and checking, as the test account.
class SandboxSql {
public:
    explicit SandboxSql(const QString &user = {}, const QString &password = {});
    ~SandboxSql();
    void exec(const QString &sql);
    void execAll(const QStringList &statements);
    QString value(const QString &sql);                   // first cell of the first row, "" when none
    QStringList column(const QString &sql, int col = 0); // one column of every row (NULL as "")
    QList<QStringList> rows(const QString &sql);         // every row, every cell (NULL as "")
    QStringList header(const QString &sql);              // the result's column names
    QString errorOf(const QString &sql);                 // the server's message when it refuses, "" otherwise
    QStringList databases();                             // the account's database list, in server order
    db::Connection &connection() { return *conn_; }

private:
    std::unique_ptr<db::Connection> conn_;
};

// An account that sees only the databases whose names match `pattern` (a GRANT pattern such as
// "vt\\_conn\\_%") plus information_schema, so a test's tree holds no other test's databases.
// Created anew (dropped first) by the constructor, dropped by the destructor.
class ScopedAccount {
public:
    ScopedAccount(const QString &user, const QString &password, const QString &pattern);
    ~ScopedAccount();
    Profile profile(const QString &database = {}) const;

private:
    QString user_, password_;
};

} // namespace testsupport
