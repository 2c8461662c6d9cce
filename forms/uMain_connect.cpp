#include "db/Error.h"
#include "db/Statements.h"
#include "forms/ErrorBox.h"
#include "forms/uMain.h"
#include "forms/uOpenCon.h"
#include "ui_uMain.h"
#include <QDateTime>
#include <QLocale>
#include <QSignalBlocker>
#include <QTreeWidgetItem>
#include <deque>

namespace {

// The port text of a profile as a number; anything but a whole number is refused with the
// conversion error the user knows from the profile dialog, and a number that is no TCP port with
// a message of its own: the client library would cut it to 16 bits and log in somewhere else.
int portFromText(const QString &text)
{
    bool ok = false;
    const qlonglong port = text.toLongLong(&ok, 10);
    if (!ok)
        throw std::runtime_error(
            (QLatin1Char('"') + text + QStringLiteral("\" is an invalid integer")).toUtf8().toStdString());
    if (port < 0 || port > 65535)
        throw std::runtime_error(
            (QLatin1Char('"') + text + QStringLiteral("\" is not a valid port number (0 to 65535)"))
                .toUtf8()
                .toStdString());
    return int(port);
}

int columnOf(const db::ResultSet &rs, const QString &name)
{
    const int c = rs.columnIndex(name);
    if (c < 0)
        throw db::Error(QStringLiteral("Field %1 not found").arg(name));
    return c;
}

// Reads the whole server tree: for each database "use", its table status and the column list of
// each of its tables, strictly in that order. The statements are pipelined (the column lists of a
// database and the next database's two statements go out together once its table status is in),
// so a catalogue costs about one round trip per database instead of one per statement.
//
// Each statement has the state changes that must be visible when it runs ("before") and the ones
// that its result brings ("after"). "before" of a statement is applied as soon as the previous
// result has been handled, so when a statement fails the window holds exactly what the one-by-one
// algorithm would hold at that point: the failing database's or table's node is in the tree and
// curDb / curTable name it.
class TreeReader {
public:
    TreeReader(TfrmMain &w, QTreeWidgetItem *root, const QStringList &databases)
        : w_(w), root_(root), databases_(databases)
    {
    }

    void run()
    {
        if (databases_.isEmpty())
            return;
        QStringList first = queueDatabase(0);
        applyBefore();
        w_.zc.runPipelined(first, [this](int, const QString &, db::ResultSet *rs) {
            QStringList more = handle(rs);
            ++next_;
            applyBefore();
            return more;
        });
    }

private:
    enum class Kind { Use, Status, Columns };
    struct Step {
        Kind kind;
        int db;                          // index into databases_
        QTreeWidgetItem *node = nullptr; // database node (Use/Status) or table node (Columns)
        QString table;
    };

    QStringList queueDatabase(int i)
    {
        const QString &name = databases_.at(i);
        steps_.push_back({Kind::Use, i, nullptr, {}});
        steps_.push_back({Kind::Status, i, nullptr, {}});
        // The statements are sent without a terminating ";": the pipeline joins them itself.
        return {db::useDatabase(name), db::showTableStatus(name)};
    }

    // What the window shows just before steps_[next_] is sent.
    void applyBefore()
    {
        if (next_ >= steps_.size())
            return;
        Step &s = steps_[next_];
        if (s.kind == Kind::Use) {
            w_.curDb = databases_.at(s.db);
            dbNode_ = new QTreeWidgetItem(root_, QStringList{w_.curDb});
        } else if (s.kind == Kind::Columns) {
            w_.curTable = s.table;
            dbNode_->addChild(s.node);
        }
    }

    QStringList handle(db::ResultSet *rs)
    {
        Step &s = steps_[next_];
        QStringList more;
        switch (s.kind) {
        case Kind::Use:
            // Takes effect the next time the connection is opened.
            w_.zc.database = databases_.at(s.db);
            break;
        case Kind::Status: {
            if (rs) {
                const int nameCol = columnOf(*rs, QStringLiteral("name"));
                const qint64 n = rs->rowCount();
                for (qint64 r = 0; r < n; ++r) {
                    const QString table = rs->text(r, nameCol);
                    // The node joins the tree only when its column list is about to be read.
                    steps_.push_back({Kind::Columns, s.db, new QTreeWidgetItem(QStringList{table}), table});
                    more << db::showColumns(databases_.at(s.db), table);
                }
            }
            if (s.db + 1 < databases_.size())
                more << queueDatabase(s.db + 1);
            break;
        }
        case Kind::Columns:
            if (rs) {
                const int fieldCol = columnOf(*rs, QStringLiteral("field"));
                const qint64 n = rs->rowCount();
                QList<QTreeWidgetItem *> cols;
                cols.reserve(int(n));
                for (qint64 r = 0; r < n; ++r)
                    cols << new QTreeWidgetItem(QStringList{rs->text(r, fieldCol)});
                s.node->addChildren(cols);
            }
            break;
        }
        return more;
    }

public:
    ~TreeReader()
    {
        // Table nodes whose turn never came (a statement failed before them) are not in the tree.
        for (size_t i = next_; i < steps_.size(); ++i)
            if (steps_[i].kind == Kind::Columns && !steps_[i].node->parent())
                delete steps_[i].node;
    }

private:
    TfrmMain &w_;
    QTreeWidgetItem *root_;
    QStringList databases_;
    std::deque<Step> steps_;
    size_t next_ = 0;
    QTreeWidgetItem *dbNode_ = nullptr;
};

// Empties the tree and reads it anew under a root named after the profile's host. The items are
// built apart from the view and handed to it in one piece; when a statement fails the nodes read
// so far are shown all the same.
void buildServerTree(TfrmMain &w, const QString &host)
{
    QTreeWidget *tv = w.ui->tv;
    tv->clear();
    auto *root = new QTreeWidgetItem(QStringList{host});
    tv->setUpdatesEnabled(false);
    struct Publish {
        QTreeWidget *tv;
        QTreeWidgetItem *root;
        ~Publish()
        {
            tv->addTopLevelItem(root);
            tv->setUpdatesEnabled(true);
        }
    } publish{tv, root};
    QStringList names;
    names.reserve(w.ui->listHide->count());
    for (int i = 0; i < w.ui->listHide->count(); ++i)
        names << w.ui->listHide->item(i)->text();
    TreeReader reader(w, root, names);
    reader.run();
}

} // namespace

void TfrmMain::mu11ConnectClick()
{
    const TfrmOpenConnection::Result chosen = TfrmOpenConnection::ask(this);
    if (!chosen.openOK)
        return;

    ui->sgObject->clear();
    ui->sgObject->setColCount(1);
    ui->sgObject->setRowCount(1);

    isConnected = false;
    zc.user = chosen.conUser;
    zc.hostName = chosen.conHost;
    zc.port = portFromText(chosen.conPort);
    zc.password = chosen.conPass;
    zc.database = chosen.conDb;

    zc.open();

    if (!zc.isOpen()) {
        forms::showMessage(QStringLiteral("Error Connection"));
    } else {
        setWindowTitle(QStringLiteral("Vorn Tallisk - Reading Data..."));
        isConnected = true;
        const QLocale loc = QLocale::system();
        const QDateTime now = QDateTime::currentDateTime();
        startTime = loc.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                    loc.toString(now.time(), QLocale::LongFormat);
        setStatusPanel(1, QStringLiteral("Server version ") + zc.serverVersion() + QStringLiteral(" - Start : ") +
                              startTime);

        ui->mu11Connect->setEnabled(false);
        ui->mu12Disconnect->setEnabled(true);
        ui->mu20Db->menuAction()->setVisible(true);

        fillDatabaseList();
        buildServerTree(*this, chosen.conHost);

        QTreeWidgetItem *root = rootNode();
        root->setExpanded(false);
        // Selecting the root lists the databases again (tvChange). It is called here rather than
        // through the tree's signal so that a failure ends this handler too, before "Ready".
        if (ui->tv->currentItem() != root) {
            {
                const QSignalBlocker quiet(ui->tv);
                ui->tv->setCurrentItem(root);
            }
            tvChange();
        }
        setWindowTitle(QStringLiteral("Vorn Tallisk - Ready"));
    }

    if (isConnected)
        setConnectedState();
}

void TfrmMain::mu12DisconnectClick()
{
    if (!postDataEdit())
        return; // still connected, the table open with the edit the server refused
    setWindowTitle(QStringLiteral("Vorn Tallisk - Beta version"));
    setStatusPanel(1, QString());
    setStatusPanel(2, QString());
    isConnected = false;
    ui->tv->clear();
    zc.close(); // closes the data browser's table, the editor's query and the listings
    setDisconnectedState();
}
