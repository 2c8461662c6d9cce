#pragma once
#include "db/Connection.h"
#include "db/EditableTable.h"
#include "db/Query.h"
#include "db/ResultModel.h"
#include "db/TableModel.h"
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <array>
#include <memory>

namespace Ui {
class TfrmMain;
}
class QTreeWidgetItem;
class QTimer;
class BusyWindow;

// The main window: one connection at a time, a tree of the server, the object grid, the data
// browser and the SQL editor. Its handlers are spread over several files by concern
// (see docs/architecture.md); all are methods of this class.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // The layout's components: ui->tv, ui->pc, ui->sgObject, ui->DBGrid1, ui->mu11Connect, ...
    std::unique_ptr<Ui::TfrmMain> ui;

    // Database components. The connection is declared first: it outlives every dataset on it.
    db::Connection zc;
    db::ScriptProcessor zpc{&zc};
    db::Query qrOB{zc};
    db::Query qrOB1{zc};
    db::Query qrOB2{zc};
    db::Query qrEditor{zc};
    db::EditableTable ztData{zc};
    db::TableModel *dsData = nullptr;    // data source of ztData: DBGrid1, DBNavigator1, DBMemo1
    db::ResultModel *dsEditor = nullptr; // data source of qrEditor: DBGrid2, DBMemo2

    // Context menus of the object grid and their items.
    QMenu *pmDB = nullptr;
    QAction *pmdNew = nullptr, *MenuItem10 = nullptr;
    QMenu *pmTabel = nullptr;
    QAction *pmtAdd = nullptr, *pmtRemove = nullptr, *pmtRename = nullptr, *pmtCopy = nullptr, *pmtPaste = nullptr,
            *pmtProperties = nullptr;
    QMenu *MenuItem7 = nullptr; // "&Services ..."
    QAction *pmtCheck = nullptr, *pmtAnalyze = nullptr, *pmtRepair = nullptr, *pmtOptimize = nullptr;
    QMenu *pmField = nullptr;
    QAction *pmfNew = nullptr, *pmfRemove = nullptr, *pmfRename = nullptr, *pmfProperties = nullptr;

    // State of the window.
    bool isConnected = false;
    QString curDb;
    QString curTable;
    int nodeLevel = 0;
    int rowHigh = 0;
    int colHigh = 0;
    bool isCopied = false;
    QString copySql;
    int pasteNo = 0;
    QString startTime;

    // Status bar panels 0..2.
    QString statusPanel(int i) const;
    void setStatusPanel(int i, const QString &text);

    // The object grid's context menu (nullptr: none). Its popup handler runs before it opens.
    QMenu *objectMenu() const { return objectMenu_; }
    void setObjectMenu(QMenu *menu);

    // Writes the data browser's changed row before its table closes, as leaving the row does (a
    // new row nobody typed into is dropped). False when the write failed: the error box has been
    // shown and the table stays open with the edit. Every action that closes, reopens or changes
    // the table, or runs the SQL editor's statements on its connection, calls it first and does
    // nothing more when it fails.
    bool postDataEdit();

    // The two window states.
    void setDisconnectedState();
    void setConnectedState();

    // ---- start-up and exit (uMain.cpp)
    void FormCreate();
    void mu13ExitClick();

    // ---- connect, disconnect and the server tree (uMain_connect.cpp)
    void mu11ConnectClick();
    void mu12DisconnectClick();

    // ---- tree selection, object grid, data browser (uMain_browse.cpp)
    void tvChange();
    void refreshData(int mode);
    void listDatabases();
    void fillDatabaseList();                        // the database listing without attaching a context menu
    void fillObjectGrid(db::Query &q, QMenu *menu); // a listing's result into the object grid
    bool sgObjectSelectCell(int col, int row);
    void sgObjectClick();
    void pmDBPopup();
    void pmTabelPopup();
    void pmFieldPopup();
    QTreeWidgetItem *rootNode() const;                                                 // the host node, or nullptr
    static QTreeWidgetItem *childByText(QTreeWidgetItem *parent, const QString &text); // first exact match
    QTreeWidgetItem *databaseNode(const QString &db) const;
    QTreeWidgetItem *tableNode(const QString &db, const QString &table) const;
    static int nodeLevelOf(QTreeWidgetItem *node);

    // ---- SQL editor and memos (uMain_sql.cpp)
    void setupSqlEditor();
    void mu21RunClick();
    void mu22openClick();
    void mu23ImportClick();
    void mu24ExportClick();
    void DBGrid1CellClick(int field);
    void DBGrid1KeyUp();
    void DBGrid2CellClick(int field);
    void DBGrid2KeyUp();

    // ---- database and column actions (uMain_dbactions.cpp)
    void pmdNewClick();
    void MenuItem10Click();
    void pmfNewClick();
    void pmfPropertiesClick();
    void pmfRemoveClick();
    void pmfRenameClick();

    // ---- table actions (uMain_tableactions.cpp)
    void pmtAddClick();
    void pmtRemoveClick();
    void pmtRenameClick();
    void pmtCopyClick();
    void pmtPasteClick();
    void pmtCheckClick();
    void pmtAnalyzeClick();
    void pmtRepairClick();
    void pmtOptimizeClick();
    void pmtPropertiesClick();

    // ---- help menu (uMain_help.cpp)
    void mu33HomepageClick();
    void mu32DonationClick();
    void mu31AboutClick();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void buildContextMenus();
    void wireHandlers();
    void sgObjectContextMenu(const QPoint &pos);
    void setRowActionsEnabled(QMenu *menu, bool on);
    void keepTableNodeSelected();
    void leaveAfterStop();
    std::array<QLabel *, 3> panels_{};
    QMenu *objectMenu_ = nullptr;
    BusyWindow *busy_ = nullptr;   // waits for zc
    QTimer *leaveTimer_ = nullptr; // closes the window once a stopped statement's handler is done
};

extern QPointer<TfrmMain> frmMain;
