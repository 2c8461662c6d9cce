#include "db/TreeReader.h"
#include "forms/ErrorBox.h"
#include "forms/uMain.h"
#include "forms/uOpenCon.h"
#include "ui_uMain.h"
#include <QDateTime>
#include <QLocale>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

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

// Draws the server tree as the reader reports it, and keeps curDb and curTable on the database
// and table being read, so that a failure leaves them naming the one that failed.
class TreeNodes : public db::TreeReader::Sink {
public:
    TreeNodes(TfrmMain &w, QTreeWidgetItem *root) : w_(w), root_(root) {}

    void database(const QString &name) override
    {
        w_.curDb = name;
        db_ = new QTreeWidgetItem(root_, QStringList{name});
    }

    void table(const QString &name, int index) override
    {
        w_.curTable = name;
        table_ = new QTreeWidgetItem(QStringList{name});
        db_->insertChild(index, table_);
    }

    void columns(const QStringList &fields) override
    {
        QList<QTreeWidgetItem *> nodes;
        nodes.reserve(fields.size());
        for (const QString &f : fields)
            nodes << new QTreeWidgetItem(QStringList{f});
        table_->addChildren(nodes);
    }

private:
    TfrmMain &w_;
    QTreeWidgetItem *root_;
    QTreeWidgetItem *db_ = nullptr;
    QTreeWidgetItem *table_ = nullptr;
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
    TreeNodes nodes(w, root);
    db::TreeReader(w.zc, names, nodes).read();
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
