// The data-aware grid and navigator over a small in-memory dataset: the current row in both
// directions, posting on leaving a row, a refused post, Escape, Ctrl+Del and the button states.
#include "forms/DBGrid.h"
#include "db/DatasetModel.h"
#include "db/Error.h"
#include "forms/DBNavigator.h"
#include "forms/ErrorBox.h"
#include "support/MainWindowFixture.h"
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace testsupport;
using State = db::DatasetModel::State;

namespace {

// An editable dataset held in memory that behaves like the data browser's: edits are buffered
// per row, written on post (or refused when `refuse` is set), dropped on cancel.
class MemoryDataset : public db::DatasetModel {
public:
    // Three rows of two columns, id and name; tests read and change these rows directly to set up
    // cases and check the results.
    QList<QStringList> rows{{"1", "one"}, {"2", "two"}, {"3", "three"}};
    QString refuse; // message of the next refused post
    // Only successful posts are counted; a refused post leaves it unchanged.
    int posts = 0;

    // The model is a flat table: a valid parent has no children.
    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &i, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        // While editing or inserting, the current row shows the buffered values instead of the
        // stored ones, so an edit that has not been posted is visible in the grid.
        if (state_ != State::Browse && i.row() == current_)
            return buffer_.value(i.column());
        return rows[i.row()][i.column()];
    }
    // Writing to another row first moves there, which posts any pending edit of the old row and
    // may throw. The first write in Browse copies the stored row into the buffer and enters Edit,
    // and each write then changes only the buffer.
    bool setData(const QModelIndex &i, const QVariant &v, int role) override
    {
        if (role != Qt::EditRole)
            return false;
        // The move posts a pending edit of the old row; if that post throws, setData stops before
        // writing anything.
        if (i.row() != current_)
            setCurrentRow(i.row());
        if (state_ == State::Browse)
            startEdit(State::Edit);
        buffer_[i.column()] = v.toString();
        emit dataChanged(i, i);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex &) const override
    {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        if (role == Qt::DisplayRole && o == Qt::Horizontal)
            return s == 0 ? QStringLiteral("id") : QStringLiteral("name");
        return {};
    }
    bool isActive() const override { return true; }
    State state() const override { return state_; }
    bool canModify() const override { return true; }
    QString fieldName(int c) const override { return headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(); }
    // Moving to a different row while editing posts first; if the post throws, the move does not
    // happen and the current row stays where it was.
    void setCurrentRow(int row) override
    {
        if (row != current_ && state_ != State::Browse)
            post();
        setCurrentRowNoPost(row);
    }
    // A pending edit is posted first. Then an empty row is appended, made current, and put into
    // Insert with that empty row copied into the buffer.
    void insert() override
    {
        if (state_ != State::Browse)
            post();
        beginInsertRows({}, int(rows.size()), int(rows.size()));
        rows.append(QStringList{"", ""});
        endInsertRows();
        setCurrentRowNoPost(int(rows.size()) - 1);
        startEdit(State::Insert);
    }
    void post() override
    {
        if (state_ == State::Browse)
            return;
        // A refuse message is used only once: std::exchange clears it while throwing db::Error, so
        // the next post succeeds. On refusal the state stays Edit or Insert and the buffer keeps
        // the typed values.
        if (!refuse.isEmpty())
            throw db::Error(std::exchange(refuse, QString()));
        // The buffer replaces the stored row, and the row returns to Browse.
        rows[current_] = buffer_;
        ++posts;
        state_ = State::Browse;
        emit stateChanged();
    }
    void cancel() override
    {
        // Cancel from Insert also removes the appended row. From Edit it only drops the buffer,
        // and dataChanged over all cells makes the views show the stored values again.
        if (state_ == State::Insert) {
            beginRemoveRows({}, current_, current_);
            rows.removeAt(current_);
            endRemoveRows();
            state_ = State::Browse;
            setCurrentRowNoPost(current_);
        }
        state_ = State::Browse;
        emit dataChanged(index(0, 0), index(int(rows.size()) - 1, 1));
        emit stateChanged();
    }
    void deleteCurrent() override
    {
        beginRemoveRows({}, current_, current_);
        rows.removeAt(current_);
        endRemoveRows();
        state_ = State::Browse;
        // The next row becomes current, or the new last row when the deleted row was the last one;
        // for example, deleting row 2 of 3 makes row 1 current.
        setCurrentRowNoPost(std::min(current_, int(rows.size()) - 1));
        emit stateChanged();
    }

private:
    // Copies the stored row into the buffer, so that later setData calls change only the copy.
    void startEdit(State s)
    {
        buffer_ = rows[current_];
        state_ = s;
        emit stateChanged();
    }
    State state_ = State::Browse;
    QStringList buffer_;
};

} // namespace

class DBGridTest : public QObject {
    Q_OBJECT
    std::unique_ptr<MemoryDataset> data;
    // grid and nav, like data, are built again by init for each test and destroyed by cleanup.
    std::unique_ptr<DBGrid> grid;
    std::unique_ptr<DBNavigator> nav;

private slots:
    void initTestCase()
    {
        // An error box that is cancelled instead of answered fails the test at once through this
        // handler.
        forms::setTerminateHandler([] { QFAIL("the error box was cancelled"); });
    }

    void init()
    {
        data = std::make_unique<MemoryDataset>();
        grid = std::make_unique<DBGrid>();
        nav = std::make_unique<DBNavigator>();
        grid->setDataSource(data.get());
        nav->setDataSource(data.get());
        grid->resize(400, 300);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
        // Row 0 is made current, so each test starts on the first row with the grid following it.
        data->setCurrentRow(0);
    }

    void cleanup()
    {
        // The navigator and the grid are destroyed before the dataset they were given.
        nav.reset();
        grid.reset();
        data.reset();
    }

    void layout()
    {
        QHeaderView *v = grid->verticalHeader();
        QVERIFY(!v->isHidden());                               // the record indicator
        QCOMPARE(v->sectionResizeMode(0), QHeaderView::Fixed); // uniform rows
        // Rows 0 and 2 must be the same height.
        QCOMPARE(v->sectionSize(0), v->sectionSize(2));
        QVERIFY(grid->horizontalHeader()->sectionsMovable());
        QCOMPARE(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
        QVERIFY(grid->tabKeyNavigation());
        QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("name"));
    }

    void currentRowFollowsBothWays()
    {
        QCOMPARE(grid->currentIndex().row(), 0);
        data->setCurrentRow(2);
        QCOMPARE(grid->currentIndex().row(), 2);
        // The link also works the other way: a key move in the grid changes the dataset's current
        // row.
        QTest::keyClick(grid.get(), Qt::Key_Up);
        QCOMPARE(data->currentRow(), 1);

        // A moved column keeps its field number.
        grid->horizontalHeader()->moveSection(1, 0);
        grid->setCurrentIndex(data->index(1, 1));
        // currentField reports the model column, 1, even though that column is now shown first.
        QCOMPARE(grid->currentField(), 1);
    }

    void leavingAChangedRowPostsIt()
    {
        // typeIntoCell edits row 0, column 1. The change is held in the buffer, and nothing has
        // been posted yet.
        typeIntoCell(grid.get(), 0, 1, QStringLiteral("uno"));
        QCOMPARE(data->state(), State::Edit);
        QCOMPARE(data->posts, 0);
        // Leaving the row posts the edit.
        QTest::keyClick(grid.get(), Qt::Key_Down);
        QCOMPARE(data->posts, 1);
        QCOMPARE(data->rows[0][1], QStringLiteral("uno"));
        QCOMPARE(data->currentRow(), 1);
    }

    void refusedPostKeepsRowAndEdit()
    {
        typeIntoCell(grid.get(), 1, 1, QStringLiteral("dos"));
        data->refuse = QStringLiteral("Duplicate entry");
        // While it lives, the watcher records each message box shown and answers it.
        BoxWatcher watcher;
        QTest::keyClick(grid.get(), Qt::Key_Down);
        QCOMPARE(watcher.boxes().size(), 1);
        // The box shows the server's message as errorBoxText formats it.
        QCOMPARE(watcher.boxes()[0].text, forms::errorBoxText(QStringLiteral("Duplicate entry")));
        // After the refused move, the dataset and the grid both stay on row 1, still in Edit and
        // still showing the typed value.
        QCOMPARE(data->currentRow(), 1);
        QCOMPARE(grid->currentIndex().row(), 1);
        QCOMPARE(data->state(), State::Edit);
        QCOMPARE(data->data(data->index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("dos"));
        // The same move succeeds once the server accepts the row.
        QTest::keyClick(grid.get(), Qt::Key_Down);
        QCOMPARE(data->currentRow(), 2);
        QCOMPARE(data->rows[1][1], QStringLiteral("dos"));
    }

    void refusedMoveLeavesTheHighlightOnTheCurrentRow_data()
    {
        QTest::addColumn<bool>("byMouse");
        QTest::newRow("click on another row") << true;
        QTest::newRow("arrow key") << false;
    }

    void refusedMoveLeavesTheHighlightOnTheCurrentRow()
    {
        QFETCH(bool, byMouse);
        typeIntoCell(grid.get(), 0, 1, QStringLiteral("uno"));
        data->refuse = QStringLiteral("Duplicate entry");
        {
            BoxWatcher watcher;
            // The mouse clicks the centre of row 2's name cell, a row other than the one being
            // edited.
            if (byMouse)
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(data->index(2, 1)).center());
            else
                QTest::keyClick(grid.get(), Qt::Key_Down);
            QCOMPARE(watcher.boxes().size(), 1);
        }
        QCOMPARE(data->currentRow(), 0);
        QCOMPARE(grid->currentIndex().row(), 0);
        // The selection must also stay on row 0 and not follow the click or the key to the refused
        // row.
        const QModelIndexList selected = grid->selectionModel()->selectedIndexes();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected[0].row(), 0);

        // Ctrl+Del then deletes the highlighted row.
        {
            BoxWatcher yes(QStringLiteral("OK"));
            // OK confirms the deletion of row 0, the row that is still highlighted.
            QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier);
        }
        // Row 0 is gone, together with its edit that was never posted.
        QCOMPARE(data->rows, (QList<QStringList>{{"2", "two"}, {"3", "three"}}));
    }

    void escapeDropsTheRowsChanges()
    {
        typeIntoCell(grid.get(), 2, 1, QStringLiteral("tres"));
        // Escape on the grid cancels the row's edit and shows the stored value again.
        QTest::keyClick(grid.get(), Qt::Key_Escape);
        QCOMPARE(data->state(), State::Browse);
        QCOMPARE(data->data(data->index(2, 1), Qt::DisplayRole).toString(), QStringLiteral("three"));

        // Escape inside the cell editor drops the row's changes as well.
        typeIntoCell(grid.get(), 2, 0, QStringLiteral("33"));
        const QModelIndex idx = data->index(2, 1);
        grid->setCurrentIndex(idx);
        grid->edit(idx);
        QLineEdit *editor = nullptr;
        // The open cell editor is taken to be the last visible QLineEdit child of the grid.
        for (QLineEdit *e : grid->findChildren<QLineEdit *>())
            if (e->isVisibleTo(grid.get()))
                editor = e;
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Escape);
        QCOMPARE(data->state(), State::Browse);
        QCOMPARE(data->rows[2], (QStringList{"3", "three"}));
        // Neither change was posted.
        QCOMPARE(data->posts, 0);
    }

    void ctrlDeleteAsksFirst()
    {
        data->setCurrentRow(1);
        {
            // Cancel in the confirmation box keeps the row.
            BoxWatcher no(QStringLiteral("Cancel"));
            QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier);
            QCOMPARE(no.boxes().size(), 1);
            QCOMPARE(no.boxes()[0].text, QStringLiteral("Delete record?"));
            QCOMPARE(no.boxes()[0].title, forms::appTitle());
        }
        QCOMPARE(data->rows.size(), 3);
        {
            BoxWatcher yes(QStringLiteral("OK"));
            QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier);
        }
        QCOMPARE(data->rows.size(), 2);
        // Deleting row 1 moves "three" up into its place.
        QCOMPARE(data->rows[1][1], QStringLiteral("three"));
        // A plain Delete does not delete a row.
        QTest::keyClick(grid.get(), Qt::Key_Delete);
        QCOMPARE(data->rows.size(), 2);
    }

    void navigatorButtonsFollowTheState_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>(
            "enabled"); // one letter per button: first prior next last insert delete edit post cancel refresh
        // Letters follow the order in the column's comment. On the first row first and prior are
        // off, on the last row next and last are off, and while editing post and cancel are on
        // while edit and refresh are off.
        QTest::newRow("first row") << 0 << false << "0011111001";
        QTest::newRow("middle row") << 1 << false << "1111111001";
        QTest::newRow("last row") << 2 << false << "1100111001";
        QTest::newRow("editing") << 1 << true << "1111110110";
    }

    void navigatorButtonsFollowTheState()
    {
        QFETCH(int, row);
        QFETCH(bool, editing);
        QFETCH(QString, enabled);
        data->setCurrentRow(row);
        if (editing)
            typeIntoCell(grid.get(), row, 1, QStringLiteral("x"));
        QString seen;
        for (int b = 0; b < DBNavigator::buttonCount; ++b)
            seen += nav->button(DBNavigator::Button(b))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(seen, enabled);
    }

    void navigatorMovesInsertsPostsAndCancels()
    {
        // Each navigator move changes the dataset's current row, and the grid follows it.
        nav->click(DBNavigator::nbLast);
        QCOMPARE(data->currentRow(), 2);
        QCOMPARE(grid->currentIndex().row(), 2);
        nav->click(DBNavigator::nbPrior);
        QCOMPARE(data->currentRow(), 1);
        nav->click(DBNavigator::nbFirst);
        QCOMPARE(data->currentRow(), 0);
        nav->click(DBNavigator::nbNext);
        QCOMPARE(data->currentRow(), 1);

        // Insert appends row 3 in Insert state, and the grid's current index moves to it.
        nav->click(DBNavigator::nbInsert);
        QCOMPARE(data->state(), State::Insert);
        QCOMPARE(grid->currentIndex().row(), 3);
        // Cancel removes the inserted row again, leaving three rows.
        nav->click(DBNavigator::nbCancel);
        QCOMPARE(data->rows.size(), 3);

        nav->click(DBNavigator::nbInsert);
        typeIntoCell(grid.get(), 3, 1, QStringLiteral("four"));
        nav->click(DBNavigator::nbPost);
        QCOMPARE(data->rows.size(), 4);
        QCOMPARE(data->rows[3][1], QStringLiteral("four"));

        // A refused post keeps the edit and shows the error.
        typeIntoCell(grid.get(), 3, 1, QStringLiteral("vier"));
        data->refuse = QStringLiteral("Data too long");
        {
            BoxWatcher watcher;
            nav->click(DBNavigator::nbPost);
            QCOMPARE(watcher.boxes().size(), 1);
        }
        // Row 3 was typed into after its post, so the refused post leaves it in Edit.
        QCOMPARE(data->state(), State::Edit);
        QCOMPARE(data->data(data->index(3, 1), Qt::DisplayRole).toString(), QStringLiteral("vier"));
    }

    // The cell editor holds a value past QLineEdit's own 32,767 characters whole, and a cell the
    // user did not change is not handed back at all.
    void cellEditorHoldsALongValueWhole_data()
    {
        QTest::addColumn<QString>("typed"); // keys after End; "" for none
        QTest::addColumn<bool>("changed");
        QTest::newRow("unchanged") << "" << false;
        QTest::newRow("one character added") << "X" << true;
    }
    void cellEditorHoldsALongValueWhole()
    {
        QFETCH(QString, typed);
        QFETCH(bool, changed);
        QString value;
        // This builds a value of 100,000 characters, past the 32,767 that a QLineEdit holds by
        // default.
        while (value.size() < 100000)
            value += QStringLiteral("0123456789");
        data->rows[1][1] = value;
        grid->setFocus();
        grid->setCurrentIndex(data->index(1, 1));
        QTest::keyClick(grid.get(), Qt::Key_F2);
        QLineEdit *editor = openEditor();
        QVERIFY(editor);
        // The editor holds every character, so its length limit was raised.
        QCOMPARE(editor->text().size(), value.size());
        QTest::keyClick(editor, Qt::Key_End);
        if (!typed.isEmpty())
            QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        // An unchanged value is not written back, so the dataset stays in Browse; a changed one
        // enters Edit.
        QCOMPARE(data->state(), changed ? State::Edit : State::Browse);
        // Leaving the row posts only when there was a change, so the post count is 1 or 0.
        QTest::keyClick(grid.get(), Qt::Key_Down);
        QCOMPARE(data->rows[1][1], value + typed);
        QCOMPARE(data->posts, changed ? 1 : 0);
    }

    // A value too long to edit in a line opens no line editor (which would lay out all of it at
    // every key), and nothing is written.
    void valueTooLongForALineOpensNoLineEditor()
    {
        // 1 << 20 is 1,048,576 characters.
        const QString value(1 << 20, QLatin1Char('x'));
        data->rows[0][1] = value;
        grid->setFocus();
        grid->setCurrentIndex(data->index(0, 1));
        QTest::keyClick(grid.get(), Qt::Key_F2);
        QVERIFY(!openEditor());
        // A double-click on the cell must not open an editor either.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(data->index(0, 1)).center());
        QVERIFY(!openEditor());
        QTest::keyClick(grid.get(), Qt::Key_Down);
        QCOMPARE(data->state(), State::Browse);
        QCOMPARE(data->rows[0][1], value);
        QCOMPARE(data->posts, 0);
        // A short value next to it is still edited in the grid.
        grid->setCurrentIndex(data->index(1, 1));
        QTest::keyClick(grid.get(), Qt::Key_F2);
        // A short value on the next row still opens the usual line editor.
        QVERIFY(openEditor());
    }

    // After "+", typing goes to the first cell of the new row and Tab to the next column, wherever
    // the focus and the current column were; the navigator's buttons never take the focus.
    void typingAfterInsertGoesToTheNewRow_data()
    {
        QTest::addColumn<QString>("before"); // where the user was when pressing "+"
        QTest::newRow("focus in another box") << "other";
        QTest::newRow("grid on its second column") << "grid";
        QTest::newRow("cell editor with typed text") << "editor";
    }
    void typingAfterInsertGoesToTheNewRow()
    {
        QFETCH(QString, before);
        // The test builds its own window with a line edit, a grid and a navigator, so that the
        // focus can start outside the grid. The navigator shares the fixture's dataset.
        QWidget window;
        auto *other = new QLineEdit(&window);
        auto *g = new DBGrid(&window);
        auto *n = new DBNavigator(&window);
        auto *lay = new QVBoxLayout(&window);
        lay->addWidget(other);
        lay->addWidget(g);
        lay->addWidget(n);
        g->setDataSource(data.get());
        n->setDataSource(data.get());
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The grid's columns are swapped on screen: the first cell is the one shown first.
        g->horizontalHeader()->moveSection(1, 0);

        if (before == "other") {
            other->setFocus();
        } else {
            g->setFocus();
            g->setCurrentIndex(data->index(1, 0)); // shown second
            if (before == "editor") {
                // Typing into the grid opens the cell editor with the text, and the editor then
                // holds the focus.
                typeKeys(QStringLiteral("22"));
                QVERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
            }
        }
        // Waits until the focus has settled on a widget before pressing "+".
        QTRY_VERIFY(QApplication::focusWidget());

        QTest::mouseClick(n->button(DBNavigator::nbInsert), Qt::LeftButton);
        // If the focus were in the navigator, the keys typed next would go to its buttons.
        QVERIFY(!n->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(data->state(), State::Insert);
        QCOMPARE(data->currentRow(), 3);
        // "pear" lands in the first cell shown, model column 1; Tab then moves to column 0, which
        // takes "4".
        typeKeys(QStringLiteral("pear"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        typeKeys(QStringLiteral("4"));
        // Return commits the cell editor before Post is clicked.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::mouseClick(n->button(DBNavigator::nbPost), Qt::LeftButton);
        QVERIFY(!n->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(data->state(), State::Browse);
        QCOMPARE(data->rows.size(), 4);
        QCOMPARE(data->rows[3], (QStringList{"4", "pear"}));
        // Pressing "+" posted the pending "22" edit of row 1 before inserting.
        if (before == "editor")
            QCOMPARE(data->rows[1], (QStringList{"22", "two"}));
        else
            QCOMPARE(data->rows[1], (QStringList{"2", "two"}));
    }

private:
    // Returns the visible cell editor of the fixture's grid, or nullptr when none is open.
    QLineEdit *openEditor() const
    {
        for (QLineEdit *e : grid->findChildren<QLineEdit *>())
            if (e->isVisibleTo(grid.get()))
                return e;
        return nullptr;
    }
    // Keys as a keyboard sends them: each to whichever widget has the focus at that moment.
    static void typeKeys(const QString &text)
    {
        for (QChar c : text) {
            QWidget *to = QApplication::focusWidget();
            QVERIFY(to);
            // toLatin1 yields the key for each character; the texts typed here are digits and
            // ASCII letters.
            QTest::keyClick(to, c.toLatin1());
        }
    }
};

QTEST_MAIN(DBGridTest)
#include "dbgrid.moc"
