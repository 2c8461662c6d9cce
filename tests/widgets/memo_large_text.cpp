// The memo with a large value: shown as the data set's bytes, typed into without a write per key,
// handed over whole when the data set asks, read-only where the data set is.
#include "db/Error.h"
#include "forms/DBMemo.h"
#include "forms/ErrorBox.h"
#include <QApplication>
#include <QTest>
#include <Qsci/qsciscintillabase.h>

namespace {

// A data set of byte values with a current row, like the Data Browser's: it takes held edits
// and asks for them when it posts.
class Cells : public db::DatasetModel {
public:
    QVector<QByteArray> rows;
    bool editable = true;
    bool takes = true;
    State st = State::Browse;
    int writes = 0;

    void load(QVector<QByteArray> r)
    {
        beginResetModel();
        rows = std::move(r);
        setCurrentRowNoPost(rows.isEmpty() ? -1 : 0);
        endResetModel();
    }
    int rowCount(const QModelIndex & = {}) const override { return int(rows.size()); }
    int columnCount(const QModelIndex & = {}) const override { return 1; }
    QVariant data(const QModelIndex &i, int role) const override
    {
        if (!i.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return QString::fromUtf8(rows[i.row()]);
    }
    bool isActive() const override { return true; }
    State state() const override { return st; }
    bool canModify() const override { return editable; }
    QString fieldName(int) const override { return QStringLiteral("body"); }
    std::optional<std::string_view> fieldUtf8(int) const override
    {
        const QByteArray &v = rows[currentRow()];
        return std::string_view(v.constData(), size_t(v.size()));
    }
    void setFieldText(int col, const QString &text) override { setFieldUtf8(col, text.toUtf8()); }
    void setFieldUtf8(int, const QByteArray &utf8) override
    {
        if (!editable)
            throw db::Error(QStringLiteral("read only"));
        edit();
        rows[currentRow()] = utf8;
        ++writes;
        emit dataChanged(index(currentRow(), 0), index(currentRow(), 0));
    }
    bool takesHeldEdits() const override { return takes; }
    void edit() override
    {
        if (st == State::Browse) {
            st = State::Edit;
            emit stateChanged();
        }
    }
    void post() override
    {
        collectHeldEdits();
        if (st != State::Browse) {
            st = State::Browse;
            emit stateChanged();
        }
    }
    void cancel() override
    {
        st = State::Browse;
        emit dataChanged(index(currentRow(), 0), index(currentRow(), 0));
        emit stateChanged();
    }
    void setCurrentRow(int row) override
    {
        if (row != currentRow())
            post();
        setCurrentRowNoPost(row);
    }
};

QByteArray largeText(const QByteArray &head)
{
    QByteArray v = head;
    while (v.size() < 2 * 1024 * 1024)
        v += "lorem ipsum \xC3\xA9 dolor\xC2\xA0sit amet consectetur\r\n";
    return v;
}

} // namespace

class MemoLargeTextTest : public QObject {
    Q_OBJECT
    Cells m;
    std::unique_ptr<DBMemo> memo;

    QsciScintillaBase *view() { return memo->findChild<QsciScintillaBase *>(); }
    void type(const QString &keys, Qt::Key before = Qt::Key_unknown)
    {
        memo->setFocus();
        QWidget *target = QApplication::focusWidget();
        QVERIFY(target == view());
        if (before != Qt::Key_unknown)
            QTest::keyClick(target, before, Qt::ControlModifier);
        QTest::keyClicks(target, keys);
    }

private slots:
    void init()
    {
        forms::setTerminateHandler([] { QFAIL("Cancel pressed"); });
        m.editable = true;
        m.takes = true;
        m.st = db::DatasetModel::State::Browse;
        m.load({largeText("first\r\nsecond\rthird\n"), "short", largeText("other row\r\n")});
        m.writes = 0;
        memo = std::make_unique<DBMemo>();
        memo->resize(400, 120);
        memo->show();
        QApplication::setActiveWindow(memo.get());
        memo->setDataField(QStringLiteral("body"));
        memo->setDataSource(&m);
    }
    void cleanup() { memo.reset(); }

    // Typing changes only the memo; the data set gets the whole text, byte for byte, once it
    // asks for it, and Enter types the value's own line break.
    void typedTextIsHandedOverWhenAskedFor()
    {
        QVERIFY(view() && view()->isVisible());
        QVERIFY(!memo->isReadOnly());
        const QByteArray before = m.rows[0];
        type(QStringLiteral("ab"), Qt::Key_Home);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(m.writes, 0);
        QCOMPARE(m.rows[0], before);
        QCOMPARE(m.state(), db::DatasetModel::State::Edit); // the row is in edit from the first key
        m.post();
        QCOMPARE(m.writes, 1);
        QCOMPARE(m.rows[0], "ab\r\n" + before);
        m.post(); // nothing held any more
        QCOMPARE(m.writes, 1);
        QVERIFY(
            memo->toPlainText().startsWith(QStringLiteral("ab\nfirst\nsecond\nthird\nlorem ipsum \u00E9 dolor sit")));
    }

    // Leaving the row asks for the text first; the next row is shown afresh, its own way: a
    // short value in the page editor, a large one in the large view again.
    void rowChangeTakesTheTextAlong()
    {
        type(QStringLiteral("X"), Qt::Key_End);
        m.setCurrentRow(1);
        QVERIFY(m.rows[0].endsWith("consectetur\r\nX"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("short"));
        QVERIFY(!view()->isVisible());
        m.setCurrentRow(2);
        QVERIFY(view()->isVisible());
        QVERIFY(memo->toPlainText().startsWith(QLatin1String("other row\n")));
        QCOMPARE(m.writes, 1);
    }

    // Cancel drops what was typed and shows the data set's value; undo back to the value shown
    // hands nothing different over.
    void cancelAndUndo()
    {
        const QByteArray before = m.rows[0];
        type(QStringLiteral("zz"), Qt::Key_Home);
        m.cancel();
        QVERIFY(memo->toPlainText().startsWith(QLatin1String("first\n")));
        m.post();
        QCOMPARE(m.writes, 0);
        type(QStringLiteral("yy"), Qt::Key_Home);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        m.post();
        QCOMPARE(m.rows[0], before);
    }

    // A data set that does not take held edits gets each change at once.
    void dataSetWithoutHeldEditsGetsEachChange()
    {
        m.takes = false;
        type(QStringLiteral("pq"), Qt::Key_Home);
        QCOMPARE(m.writes, 2);
        QVERIFY(m.rows[0].startsWith("pqfirst\r\n"));
    }

    // A read-only data set (the SQL editor's result) shows a large value but takes no keys.
    void readOnlyDataSet()
    {
        m.editable = false;
        memo->setDataSource(nullptr);
        memo->setDataSource(&m);
        QVERIFY(memo->isReadOnly());
        const QByteArray before = m.rows[0];
        type(QStringLiteral("r"), Qt::Key_Home);
        m.post();
        QCOMPARE(m.writes, 0);
        QVERIFY(memo->toPlainText().startsWith(QLatin1String("first\n")));
        QCOMPARE(m.rows[0], before);
    }

    // Detaching the memo hands what was typed to the row it was typed for.
    void detachingHandsTheTextOver()
    {
        type(QStringLiteral("D"), Qt::Key_Home);
        memo->setDataSource(nullptr);
        QCOMPARE(m.writes, 1);
        QVERIFY(m.rows[0].startsWith("Dfirst\r\n"));
        QVERIFY(memo->toPlainText().isEmpty());
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MemoLargeTextTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "memo_large_text.moc"
