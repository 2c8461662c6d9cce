/*
 * Main window. It builds the status panels, the splitters, data-aware widgets bound to a table
 * model and a query model, and three context menus for the object grid, then starts disconnected.
 * setObjectMenu attaches one of pmDB, pmTabel or pmField to the object grid. A right-click on a
 * data row makes that row current and runs the menu's popup handler; off a row, the row actions
 * stay disabled until the menu hides. Exit and the title bar's close share one order: a running
 * statement must be stopped first, then a pending data edit must post, then the connection closes.
 */
#include "forms/uMain.h"
#include "forms/BusyWindow.h"
#include "forms/DBGrid.h"
#include "forms/ErrorBox.h"
#include "forms/GuardedConnect.h"
#include "ui_uMain.h"
#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

// A guarded pointer, which reads null once the window is destroyed.
QPointer<TfrmMain> frmMain;

TfrmMain::TfrmMain(QWidget *parent) : QMainWindow(parent), ui(std::make_unique<Ui::TfrmMain>())
{
    ui->setupUi(this);
    // Closing only hides the window, so the object and frmMain stay valid after close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Statements run while the window stays alive; the busy window shows the long ones.
    busy_ = new BusyWindow(this);
    zc.setWaiter(busy_);

    const std::array<int, 3> widths{260, 300, 50};
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setMinimumWidth(widths[i]);
        panels_[i]->setTextFormat(Qt::PlainText); // names of databases and tables are shown as typed
        panels_[i]->setObjectName(QStringLiteral("sbPanel%1").arg(i));
        // Only the third panel gets a stretch factor, so it takes the width left over.
        ui->sb->addWidget(panels_[i], i == 2 ? 1 : 0);
    }
    panels_[0]->setText(QStringLiteral("version 1.0.9.0107 published @ www.vorntallisk.example"));
    ui->sb->setFixedHeight(23);

    ui->tv->setMinimumWidth(100);
    ui->Splitter1->setSizes({201, 651});
    ui->Splitter2->setSizes({102, 300});
    ui->listHide->hide();
    ui->sgObject->setRightClickSelects(true);
    ui->sgObject->setContextMenuPolicy(Qt::CustomContextMenu);

    // The table model reads ztData and the result model reads qrEditor. DBGrid1, the navigator and
    // the memo all share dsData.
    dsData = new db::TableModel(&ztData, this);
    dsEditor = new db::ResultModel(&qrEditor, this);
    ui->DBGrid1->setDataSource(dsData);
    ui->DBNavigator1->setDataSource(dsData);
    ui->DBMemo1->setDataSource(dsData);
    ui->DBGrid2->setDataSource(dsEditor);

    // The menus are built before wireHandlers because it connects the actions created here.
    buildContextMenus();
    setupSqlEditor();
    wireHandlers();

    // Client area as designed, centred on the screen.
    resize(856, 474 + ui->menuUtama->sizeHint().height() + 23);
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    FormCreate();
    setDisconnectedState();
}

TfrmMain::~TfrmMain()
{
    zc.setWaiter(nullptr);
}

void TfrmMain::buildContextMenus()
{
    pmDB = new QMenu(this);
    pmDB->setObjectName(QStringLiteral("pmDB"));
    pmdNew = pmDB->addAction(QStringLiteral("New Database"));
    pmDB->addSeparator();
    MenuItem10 = pmDB->addAction(QStringLiteral("Remove"));

    pmTabel = new QMenu(this);
    pmTabel->setObjectName(QStringLiteral("pmTabel"));
    pmtAdd = pmTabel->addAction(QStringLiteral("&Add Table"));
    pmtRemove = pmTabel->addAction(QStringLiteral("&Remove"));
    pmtRename = pmTabel->addAction(QStringLiteral("R&ename"));
    pmTabel->addSeparator();
    pmtCopy = pmTabel->addAction(QStringLiteral("&Copy"));
    pmtPaste = pmTabel->addAction(QStringLiteral("&Paste"));
    pmtPaste->setEnabled(false);
    pmTabel->addSeparator();
    MenuItem7 = pmTabel->addMenu(QStringLiteral("&Services ..."));
    pmtCheck = MenuItem7->addAction(QStringLiteral("&Check"));
    MenuItem7->addSeparator();
    pmtAnalyze = MenuItem7->addAction(QStringLiteral("&Analyze"));
    MenuItem7->addSeparator();
    pmtRepair = MenuItem7->addAction(QStringLiteral("&Repair"));
    MenuItem7->addSeparator();
    pmtOptimize = MenuItem7->addAction(QStringLiteral("&Optimize     "));
    pmTabel->addSeparator();
    pmtProperties = pmTabel->addAction(QStringLiteral("Pr&operties     "));

    pmField = new QMenu(this);
    pmField->setObjectName(QStringLiteral("pmField"));
    pmfNew = pmField->addAction(QStringLiteral("New Field     "));
    pmField->addSeparator();
    pmfRemove = pmField->addAction(QStringLiteral("Remove"));
    pmField->addSeparator();
    pmfRename = pmField->addAction(QStringLiteral("Rename"));
    pmfRename->setShortcut(QKeySequence(Qt::Key_F2));
    pmfRename->setShortcutContext(Qt::WidgetShortcut);
    pmField->addSeparator();
    pmfProperties = pmField->addAction(QStringLiteral("Properties"));

    // A menu opened off a data row disables its row actions; once it closes they are back for
    // the shortcuts (F2), which act on the grid's current row.
    for (QMenu *m : {pmDB, pmTabel, pmField})
        connect(m, &QMenu::aboutToHide, this, [this, m] { setRowActionsEnabled(m, true); });
}

// Row actions are the ones that need a row; the add actions are never touched here. Paste also
// needs isCopied, so enabling pmTabel leaves Paste off while isCopied is false.
void TfrmMain::setRowActionsEnabled(QMenu *menu, bool on)
{
    QList<QAction *> rowActions;
    if (menu == pmDB)
        rowActions = {MenuItem10};
    else if (menu == pmTabel)
        rowActions = {pmtRemove, pmtRename, pmtCopy, MenuItem7->menuAction(), pmtProperties};
    else if (menu == pmField)
        rowActions = {pmfRemove, pmfRename, pmfProperties};
    for (QAction *a : rowActions)
        a->setEnabled(on);
    if (menu == pmTabel)
        pmtPaste->setEnabled(on && isCopied); // the copy is named after the table of the row
}

void TfrmMain::wireHandlers()
{
    // Each action is connected through connectGuarded to a member that takes no arguments.
    auto on = [this](QAction *a, void (TfrmMain::*m)()) { forms::connectGuarded(a, &QAction::triggered, this, m); };
    on(ui->mu11Connect, &TfrmMain::mu11ConnectClick);
    on(ui->mu12Disconnect, &TfrmMain::mu12DisconnectClick);
    on(ui->mu13Exit, &TfrmMain::mu13ExitClick);
    on(ui->mu21Run, &TfrmMain::mu21RunClick);
    on(ui->mu22open, &TfrmMain::mu22openClick);
    on(ui->mu23Import, &TfrmMain::mu23ImportClick);
    on(ui->mu24Export, &TfrmMain::mu24ExportClick);
    on(ui->mu33Homepage, &TfrmMain::mu33HomepageClick);
    on(ui->mu32Donation, &TfrmMain::mu32DonationClick);
    on(ui->mu31About, &TfrmMain::mu31AboutClick);
    on(pmdNew, &TfrmMain::pmdNewClick);
    on(MenuItem10, &TfrmMain::MenuItem10Click);
    on(pmtAdd, &TfrmMain::pmtAddClick);
    on(pmtRemove, &TfrmMain::pmtRemoveClick);
    on(pmtRename, &TfrmMain::pmtRenameClick);
    on(pmtCopy, &TfrmMain::pmtCopyClick);
    on(pmtPaste, &TfrmMain::pmtPasteClick);
    on(pmtCheck, &TfrmMain::pmtCheckClick);
    on(pmtAnalyze, &TfrmMain::pmtAnalyzeClick);
    on(pmtRepair, &TfrmMain::pmtRepairClick);
    on(pmtOptimize, &TfrmMain::pmtOptimizeClick);
    on(pmtProperties, &TfrmMain::pmtPropertiesClick);
    on(pmfNew, &TfrmMain::pmfNewClick);
    on(pmfRemove, &TfrmMain::pmfRemoveClick);
    on(pmfRename, &TfrmMain::pmfRenameClick);
    on(pmfProperties, &TfrmMain::pmfPropertiesClick);

    // The lambdas drop the signals' arguments, since the handlers take none.
    forms::connectGuarded(ui->tv, &QTreeWidget::currentItemChanged, this, [this] { tvChange(); });
    ui->sgObject->onSelectCell = [this](int c, int r) { return sgObjectSelectCell(c, r); };
    forms::connectGuarded(ui->sgObject, &StringGrid::cellClicked, this, [this] { sgObjectClick(); });
    forms::connectGuarded(ui->sgObject, &QWidget::customContextMenuRequested, this, &TfrmMain::sgObjectContextMenu);

    forms::connectGuarded(ui->DBGrid1, &DBGrid::cellClicked, this, &TfrmMain::DBGrid1CellClick);
    forms::connectGuarded(ui->DBGrid1, &DBGrid::keyReleased, this, &TfrmMain::DBGrid1KeyUp);
    forms::connectGuarded(ui->DBGrid2, &DBGrid::cellClicked, this, &TfrmMain::DBGrid2CellClick);
    forms::connectGuarded(ui->DBGrid2, &DBGrid::keyReleased, this, &TfrmMain::DBGrid2KeyUp);
}

void TfrmMain::setObjectMenu(QMenu *menu)
{
    // The attached menu's shortcuts (F2 for Rename) work while the grid has the focus.
    if (objectMenu_)
        for (QAction *a : objectMenu_->actions())
            ui->sgObject->removeAction(a);
    objectMenu_ = menu;
    if (menu)
        ui->sgObject->addActions(menu->actions());
}

void TfrmMain::sgObjectContextMenu(const QPoint &pos)
{
    QMenu *menu = objectMenu_;
    if (!menu)
        return;
    // Row actions act on a real row under the pointer; off a row (empty space, the title row, a
    // listing without rows) only the menu's add actions are offered and no name is taken.
    StringGrid *grid = ui->sgObject;
    const int r = grid->menuRow();
    // Row 0 is the title, so only rows 1 to rowCount-1 count. With 4 rows, a menuRow of -1, 0 or 4
    // is off a row.
    const bool onRow = r >= 1 && r < grid->rowCount();
    if (onRow) {
        // The clicked row becomes current before the popup handler runs, so the handler reads that
        // row.
        grid->setRow(r);
        if (menu == pmDB)
            pmDBPopup();
        else if (menu == pmTabel)
            pmTabelPopup();
        else if (menu == pmField)
            pmFieldPopup();
    }
    setRowActionsEnabled(menu, onRow);
    // popup does not block; the row actions stay as set until aboutToHide enables them again.
    menu->popup(ui->sgObject->viewport()->mapToGlobal(pos));
}

QString TfrmMain::statusPanel(int i) const
{
    // Panels are numbered 0 to 2, as created in the constructor.
    return panels_.at(i)->text();
}
void TfrmMain::setStatusPanel(int i, const QString &text)
{
    panels_.at(i)->setText(text);
}

void TfrmMain::setDisconnectedState()
{
    setWindowTitle(QStringLiteral("Vorn Tallisk - Beta version"));
    ui->tv->hide();
    ui->pc->hide();
    ui->Splitter1->hide();
    ui->DBMemo1->hide();
    ui->mu11Connect->setEnabled(true);
    ui->mu12Disconnect->setEnabled(false);
    // The database menu is hidden entirely rather than disabled.
    ui->mu20Db->menuAction()->setVisible(false);
    setStatusPanel(1, QString());
    setStatusPanel(2, QString());
    isConnected = false;
}

// Unlike setDisconnectedState, this leaves the title, the status panels and isConnected to the
// caller.
void TfrmMain::setConnectedState()
{
    ui->mu11Connect->setEnabled(false);
    ui->mu12Disconnect->setEnabled(true);
    ui->mu20Db->menuAction()->setVisible(true);
    ui->Splitter1->show();
    ui->tv->show();
    ui->pc->show();
    ui->DBMemo1->show();
}

void TfrmMain::FormCreate()
{
    isConnected = false;
    isCopied = false;
    pasteNo = 1;
}

bool TfrmMain::postDataEdit()
{
    // The cell editor is committed, an insert row nobody typed in is dropped, and then the row is
    // posted. If a step fails, written stays false and the callers keep the window open.
    bool written = false;
    forms::guarded([&] {
        ui->DBGrid1->commitEditor();
        dsData->cancelIfUntouchedInsert();
        dsData->post();
        written = true;
    });
    return written;
}

void TfrmMain::mu13ExitClick()
{
    // While a statement runs, leaving goes through the stop question instead.
    if (zc.isWaiting()) {
        leaveAfterStop();
        return;
    }
    if (!postDataEdit())
        return; // the window stays open with the edit the server refused
    if (zc.isOpen())
        zc.close();
    close();
}

void TfrmMain::closeEvent(QCloseEvent *e)
{
    // Closing by the title bar ends the program like Exit; the connection is dropped.
    if (zc.isWaiting()) {
        // The window stays open for now; the timer closes it later.
        e->ignore();
        leaveAfterStop();
        return;
    }
    if (!postDataEdit()) {
        e->ignore();
        return;
    }
    if (zc.isOpen())
        zc.close();
    e->accept();
}

// Leaving while a statement runs asks first, as Cancel does. On Yes the statement is stopped, its
// handler goes on as after a failed statement, and the window closes once that is done.
void TfrmMain::leaveAfterStop()
{
    // If the user declines to stop, nothing else happens.
    if (!busy_->askStop(zc))
        return;
    // The timer is created once and reused on later calls.
    if (!leaveTimer_) {
        leaveTimer_ = new QTimer(this);
        leaveTimer_->setInterval(50);
        connect(leaveTimer_, &QTimer::timeout, this, [this] {
            // It polls every 50 ms and waits both for the statement to end and for any modal
            // dialog to close, for example one the stopped statement's handler opens.
            if (zc.isWaiting() || QApplication::activeModalWidget())
                return;
            leaveTimer_->stop();
            // close() passes through closeEvent again, now with nothing waiting, so the pending
            // edit is posted and the connection dropped there.
            close();
        });
    }
    leaveTimer_->start();
}
