// The data-aware memo against a small in-memory data set: what it shows, follows and writes.
#include "db/Error.h"
#include "forms/DBMemo.h"
#include "forms/ErrorBox.h"
#include "support/Modal.h"
#include "support/SqlFixtures.h"
#include <QApplication>
#include <QMessageBox>
#include <QTest>

using namespace testsupport;

namespace {

// A data set of texts with a current row; setFieldText edits the current row like a row buffer.
class Rows : public db::DatasetModel {
public:
    // These are the column names, where the position in the list is the column number; fieldName
    // returns an empty name for a column outside the list.
    QStringList names;
    QVector<QStringList> rows;
    // Both canModify and setFieldText read this flag, so clearing it makes the data set read-only.
    bool editable = true;
    // While this is false, the model reports zero rows and zero columns, and its state is
    // Inactive.
    bool active = true;
    // The count goes up only when setFieldText stores a value, so a refused write or a read-only
    // write leaves it unchanged.
    int writes = 0;
    // The first stored value sets this flag and emits stateChanged once; later writes in the same
    // test do not emit it again.
    bool editing = false;
    QString refuse; // a text that the data set refuses

    // The current row is set inside the reset, to 0 when there are rows and to -1 when there are
    // none, so views see the new row together with the new columns.
    void load(QStringList n, QVector<QStringList> r)
    {
        beginResetModel();
        names = std::move(n);
        rows = std::move(r);
        active = true;
        setCurrentRowNoPost(rows.isEmpty() ? -1 : 0);
        endResetModel();
    }
    // The rows are kept but hidden, because active is false and the current row is -1.
    void shut()
    {
        beginResetModel();
        active = false;
        setCurrentRowNoPost(-1);
        endResetModel();
    }
    int rowCount(const QModelIndex & = {}) const override { return active ? int(rows.size()) : 0; }
    int columnCount(const QModelIndex & = {}) const override { return active ? int(names.size()) : 0; }
    // Only the display and edit roles carry the text. A valid index must fall inside rows, since
    // it is used without a bounds check.
    QVariant data(const QModelIndex &i, int role) const override
    {
        if (!i.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return rows[i.row()][i.column()];
    }
    bool isActive() const override { return active; }
    // Inactive wins over Edit, so a closed data set reports Inactive even while editing is still
    // set.
    State state() const override { return !active ? State::Inactive : editing ? State::Edit : State::Browse; }
    bool canModify() const override { return editable; }
    QString fieldName(int col) const override { return names.value(col); }
    // Both checks throw before anything is stored, so a rejected text leaves the row, writes and
    // editing as they were.
    void setFieldText(int col, const QString &text) override
    {
        if (!editable)
            throw db::Error(QStringLiteral("read only"));
        if (text == refuse)
            throw db::Error(QStringLiteral("Refused"));
        if (!editing) { // like a row buffer: the state changes before the value is stored
            editing = true;
            emit stateChanged();
        }
        // The value goes into the current row, so a current row must exist when this is called.
        rows[currentRow()][col] = text;
        ++writes;
        // The change is signalled for just this one cell.
        emit dataChanged(index(currentRow(), col), index(currentRow(), col));
    }
};

} // namespace

class MemoBindingTest : public QObject {
    Q_OBJECT
    Rows m;
    // A new memo is made for each test and destroyed in cleanup. The data set is shared by all
    // tests, so init resets its fields.
    std::unique_ptr<DBMemo> memo;

private slots:
    void init()
    {
        m.editable = true;
        m.writes = 0;
        m.editing = false;
        m.refuse.clear();
        // Row 3 has an empty Body so that a test can check what an empty value shows.
        m.load({"id", "Body", "note"}, {{"1", "first", "n1"}, {"2", "second", "n2"}, {"3", "", "n3"}});
        memo = std::make_unique<DBMemo>();
        memo->show();
    }
    void cleanup() { memo.reset(); }

    void unboundIsEmptyAndReadOnly()
    {
        QVERIFY(memo->dataSource() == nullptr);
        QVERIFY(memo->toPlainText().isEmpty());
        QVERIFY(memo->isReadOnly());
        memo->setDataSource(&m); // a data source without a field shows nothing either
        QVERIFY(memo->toPlainText().isEmpty());
        QVERIFY(memo->isReadOnly());
    }

    void showsAndFollowsTheCurrentRow()
    {
        memo->setDataField(QStringLiteral("Body"));
        memo->setDataSource(&m);
        QCOMPARE(memo->toPlainText(), QStringLiteral("first"));
        m.setCurrentRow(1);
        QCOMPARE(memo->toPlainText(), QStringLiteral("second"));
        m.setCurrentRow(2);
        // Row 2 has an empty Body, so the memo shows an empty text.
        QCOMPARE(memo->toPlainText(), QString());
        // Changing the field reloads the memo from the same current row, without moving it.
        memo->setDataField(QStringLiteral("note"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("n3"));
    }

    void fieldIsFoundByNameOnEveryReopen()
    {
        memo->setDataField(QStringLiteral("body")); // letter case does not matter
        memo->setDataSource(&m);
        QCOMPARE(memo->toPlainText(), QStringLiteral("first"));
        // Reopened with the column elsewhere: still found by its name.
        m.load({"Body", "id"}, {{"moved", "9"}});
        QCOMPARE(memo->toPlainText(), QStringLiteral("moved"));
        // Reopened without the column: empty and not editable, no error.
        m.load({"id"}, {{"9"}});
        QVERIFY(memo->toPlainText().isEmpty());
        QVERIFY(memo->isReadOnly());
        // When the column comes back, the memo shows it again, so losing the field did not unbind
        // it.
        m.load({"id", "Body"}, {{"4", "back"}});
        QCOMPARE(memo->toPlainText(), QStringLiteral("back"));
    }

    void closingOrDetachingEmptiesIt()
    {
        memo->setDataField(QStringLiteral("Body"));
        memo->setDataSource(&m);
        // Closing the data set empties the memo, and reopening refills it without binding it
        // again.
        m.shut();
        QVERIFY(memo->toPlainText().isEmpty());
        m.load({"Body"}, {{"again"}});
        QCOMPARE(memo->toPlainText(), QStringLiteral("again"));
        // Detaching also makes the memo read-only, as it is when unbound.
        memo->setDataSource(nullptr);
        QVERIFY(memo->toPlainText().isEmpty());
        QVERIFY(memo->isReadOnly());
        // Detached, it no longer follows the data set.
        m.load({"Body"}, {{"later"}});
        QVERIFY(memo->toPlainText().isEmpty());
    }

    void typingEditsTheCurrentRow()
    {
        memo->setDataField(QStringLiteral("Body"));
        memo->setDataSource(&m);
        m.setCurrentRow(1);
        QVERIFY(!memo->isReadOnly());
        memo->setFocus();
        memo->moveCursor(QTextCursor::End);
        // Five characters are typed one by one, and each key stores the memo's text through
        // setFieldText.
        QTest::keyClicks(memo.get(), QStringLiteral(" more"));
        QCOMPARE(m.rows[1][1], QStringLiteral("second more"));
        // Five writes match the five characters of " more", one write for each key.
        QCOMPARE(m.writes, 5);
        QCOMPARE(memo->toPlainText(), QStringLiteral("second more"));
        QCOMPARE(m.rows[0][1], QStringLiteral("first")); // other rows untouched
        // The cursor stays where the user types: the write-back does not reload the text.
        QCOMPARE(memo->textCursor().position(), memo->toPlainText().size());
        // Moving to another row replaces the typed text with that row's value.
        m.setCurrentRow(0);
        QCOMPARE(memo->toPlainText(), QStringLiteral("first"));
    }

    void readOnlyDataSetIsNotEdited()
    {
        // The data set is made read-only before binding, so the memo is read-only from the start.
        m.editable = false;
        memo->setDataField(QStringLiteral("Body"));
        memo->setDataSource(&m);
        QVERIFY(memo->isReadOnly());
        memo->setFocus();
        // The key reaches a read-only memo, so nothing is typed and nothing is written.
        QTest::keyClicks(memo.get(), QStringLiteral("x"));
        QCOMPARE(m.writes, 0);
        QCOMPARE(memo->toPlainText(), QStringLiteral("first"));
    }

    void refusedEditIsReportedAndUndone()
    {
        // The test fails if this handler is ever called.
        forms::setTerminateHandler([] { QFAIL("Cancel pressed"); });
        // Typing Z at the end of "first" gives exactly "firstZ", so the first key is refused.
        m.refuse = QStringLiteral("firstZ");
        memo->setDataField(QStringLiteral("Body"));
        memo->setDataSource(&m);
        memo->setFocus();
        memo->moveCursor(QTextCursor::End);
        // Exactly one box must appear for the one refused key.
        const auto boxes = boxesDuring([&] { QTest::keyClicks(memo.get(), QStringLiteral("Z")); });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().icon, int(QMessageBox::Critical));
        QVERIFY(boxes.first().text.startsWith(QStringLiteral("Refused.")));
        // The memo goes back to the stored value; the row is unchanged because setFieldText threw
        // before it stored anything.
        QCOMPARE(memo->toPlainText(), QStringLiteral("first"));
        QCOMPARE(m.rows[0][1], QStringLiteral("first"));
    }

    void heightApi()
    {
        memo->setMemoHeight(55);
        QCOMPARE(memo->memoHeight(), 55);
        QCOMPARE(memo->height(), 55);
        // A height of 0 is accepted and is reported back as 0.
        memo->setMemoHeight(0);
        QCOMPARE(memo->memoHeight(), 0);
    }
};

int main(int argc, char **argv)
{
    // A widget test needs a QApplication, so main builds one before running the test object.
    QApplication app(argc, argv);
    MemoBindingTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "sql_memo_binding.moc"
