// What the Data Browser does with a cell's value on its way to the screen and back: an editor or a
// memo that is confirmed without a change writes nothing, binary bytes are never decoded as text,
// NULL and empty text stay apart, and untouched parts of a memo keep their bytes.
#include "db/EditableTable.h"
#include "db/Query.h"
#include "db/ResultModel.h"
#include "db/TableModel.h"
#include "forms/DBGrid.h"
#include "forms/DBMemo.h"
#include "forms/ErrorBox.h"
#include "support/DbFixture.h"
#include "support/Modal.h"
#include <QLineEdit>
#include <QTest>
#include <QTextCursor>

using testsupport::ScratchDatabase;

namespace {
const QString kDb = QStringLiteral("vt_cell_values");
}

class CellValuesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScratchDatabase> scratch;
    std::unique_ptr<db::Connection> conn;
    std::unique_ptr<db::EditableTable> table;
    std::unique_ptr<db::TableModel> model;
    std::unique_ptr<DBGrid> grid;
    std::unique_ptr<testsupport::BoxWatcher> boxes; // an error box is answered and fails the test

    QString scalar(const QString &sql) { return scratch->scalar(sql); }
    int column(const QString &name) const
    {
        for (int c = 0; c < table->columnCount(); ++c)
            if (model->fieldName(c) == name)
                return c;
        return -1;
    }

    // Every cell of the table as the server holds it: HEX() of each value, NULL marked.
    QStringList serverBytes()
    {
        QStringList cols;
        for (const db::Column &c : table->columns())
            cols << QStringLiteral("ifnull(hex(`%1`), '<NULL>')").arg(c.name);
        return scratch->rows(QStringLiteral("select ") + cols.join(QStringLiteral(", ")) +
                             QStringLiteral(" from cells order by id"));
    }

    void openTable()
    {
        table = std::make_unique<db::EditableTable>(*conn);
        table->setTableName(QStringLiteral("cells"));
        table->open();
        model = std::make_unique<db::TableModel>(table.get());
        grid = std::make_unique<DBGrid>();
        grid->setDataSource(model.get());
        grid->resize(900, 300);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
    }

    // The user's F2 on a cell and Enter in whatever editor opened, without typing.
    void confirmUntouched(int row, int col)
    {
        const QModelIndex idx = model->index(row, col);
        grid->setFocus();
        grid->setCurrentIndex(idx);
        QTest::keyClick(grid.get(), Qt::Key_F2);
        QCoreApplication::processEvents();
        for (QLineEdit *e : grid->findChildren<QLineEdit *>())
            if (e->isVisibleTo(grid.get()))
                QTest::keyClick(e, Qt::Key_Return);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        forms::setTerminateHandler([] { QFAIL("the error box's Cancel was pressed"); });
    }

    void init()
    {
        scratch = std::make_unique<ScratchDatabase>(kDb);
        conn = testsupport::openSandbox(kDb);
        auto &a = scratch->admin();
        a.execute(QStringLiteral(
            "create table cells (id int primary key, bl blob, vb varbinary(16), bn binary(4), bt bit(8), "
            "nv varchar(20) null, ev varchar(20) null, en varchar(20) not null, l1 varchar(20) character set latin1, "
            "tx text, lt longtext)"));
        a.execute(QStringLiteral("insert into cells values "
                                 "(1, x'FF00FE80', x'C328FF', x'00FF0A0D', b'10000001', NULL, '', '', x'E9FF', "
                                 "'line1\\r\\nline2', 'a\\rb'),"
                                 "(2, NULL, '', NULL, NULL, 'x', NULL, 'y', 'z', '', NULL)"));
        // Counts every row the server changes, whatever statement does it.
        a.execute(QStringLiteral("create table writes (n int)"));
        a.execute(QStringLiteral("create trigger count_writes after update on cells for each row "
                                 "insert into writes values (1)"));
        openTable();
        boxes = std::make_unique<testsupport::BoxWatcher>();
    }

    void cleanup()
    {
        const QString shown = boxes ? boxes->texts() : QString();
        boxes.reset();
        QVERIFY2(shown.isEmpty(), qPrintable(QStringLiteral("message boxes: ") + shown));
        grid.reset();
        model.reset();
        table.reset();
        conn.reset();
        scratch.reset();
    }

    // Opening a cell's editor and pressing Enter leaves the server's bytes alone, for every kind of
    // value; leaving the row afterwards sends nothing.
    void confirmedEditorWritesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("row");
        QTest::newRow("blob, not UTF-8") << "bl" << 0;
        QTest::newRow("varbinary, not UTF-8") << "vb" << 0;
        QTest::newRow("binary with CR LF bytes") << "bn" << 0;
        QTest::newRow("bit") << "bt" << 0;
        QTest::newRow("NULL in a nullable varchar") << "nv" << 0;
        QTest::newRow("empty text in a nullable varchar") << "ev" << 0;
        QTest::newRow("empty text, not null") << "en" << 0;
        QTest::newRow("latin1 accents") << "l1" << 0;
        QTest::newRow("text with CR LF") << "tx" << 0;
        QTest::newRow("longtext with a lone CR") << "lt" << 0;
        QTest::newRow("empty varbinary") << "vb" << 1;
        QTest::newRow("NULL blob") << "bl" << 1;
        QTest::newRow("empty text") << "tx" << 1;
    }
    void confirmedEditorWritesNothing()
    {
        QFETCH(QString, name);
        QFETCH(int, row);
        const QStringList before = serverBytes();
        const int col = column(name);
        QVERIFY(col >= 0);
        confirmUntouched(row, col);
        grid->setCurrentIndex(model->index(1 - row, 0)); // leaving the row posts what changed
        forms::guarded([&] { model->post(); });
        QCOMPARE(serverBytes(), before);
        QCOMPARE(scalar(QStringLiteral("select count(*) from writes")), QStringLiteral("0"));
        QCOMPARE(model->state(), db::DatasetModel::State::Browse);
    }

    // Binary values are shown as hex, never as replacement characters, and the grid does not offer
    // to edit them as text; other cells stay editable.
    void binaryCellsShowAsHex_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("editable");
        QTest::newRow("blob") << "bl"
                              << "0xFF00FE80" << false;
        QTest::newRow("varbinary") << "vb"
                                   << "0xC328FF" << false;
        QTest::newRow("binary") << "bn"
                                << "0x00FF0A0D" << false;
        QTest::newRow("bit") << "bt"
                             << "0x81" << false;
        QTest::newRow("latin1") << "l1" << QString::fromUtf8("\xC3\xA9\xC3\xBF") << true;
        QTest::newRow("NULL") << "nv" << QString() << true;
    }
    void binaryCellsShowAsHex()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(bool, editable);
        const QModelIndex idx = model->index(0, column(name));
        QCOMPARE(model->data(idx, Qt::DisplayRole).toString(), shown);
        QCOMPARE(bool(model->flags(idx) & Qt::ItemIsEditable), editable);

        // The SQL editor's grid shows the same bytes the same way.
        db::Query q(*conn);
        db::ResultModel r(&q);
        q.setSql(QStringLiteral("select `%1` from cells where id = 1").arg(name));
        q.open();
        QCOMPARE(r.data(r.index(0, 0)).toString(), shown);
    }

    // The SQL editor's grid writes nothing back: a binary string that is text is shown as text.
    void editorResultShowsBinaryTextAsText()
    {
        db::Query q(*conn);
        db::ResultModel r(&q);
        q.setSql(QString::fromUtf8("select x'616263', cast('d\xC3\xA9' as binary), x'FF41'"));
        q.open();
        QCOMPARE(r.data(r.index(0, 0)).toString(), QStringLiteral("abc"));
        QCOMPARE(r.data(r.index(0, 1)).toString(), QString::fromUtf8("d\xC3\xA9"));
        QCOMPARE(r.data(r.index(0, 2)).toString(), QStringLiteral("0xFF41"));
    }

    // A typed value still replaces the old one, and an edit of one column leaves the binary
    // columns of the same row untouched.
    void typedValueIsWritten()
    {
        const QStringList before = serverBytes();
        const QModelIndex idx = model->index(0, column(QStringLiteral("ev")));
        grid->setFocus();
        grid->setCurrentIndex(idx);
        QTest::keyClick(grid.get(), Qt::Key_F2);
        QLineEdit *editor = nullptr;
        for (QLineEdit *e : grid->findChildren<QLineEdit *>())
            if (e->isVisibleTo(grid.get()))
                editor = e;
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("new"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the delegate hands the text over from the event loop
        forms::guarded([&] { model->post(); });
        QCOMPARE(scalar(QStringLiteral("select ev from cells where id = 1")), QStringLiteral("new"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from writes")), QStringLiteral("1"));
        QStringList after = serverBytes();
        QStringList expected = before;
        QStringList first = expected[0].split(QLatin1Char('|'));
        first[column(QStringLiteral("ev"))] = QStringLiteral("6E6577");
        expected[0] = first.join(QLatin1Char('|'));
        QCOMPARE(after, expected);
    }

    // What is typed into the memo changes those characters only: line breaks and other bytes of
    // the untouched text come back as they were. Keys: "\n" is Enter, "\b" Backspace.
    void memoKeepsUntouchedText_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("at"); // cursor position in the memo, -1 for the end
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("CR LF, typed at the end")
            << QByteArray("line1\r\nline2") << -1 << "X" << QByteArray("line1\r\nline2X");
        QTest::newRow("CR LF, typed at the start")
            << QByteArray("line1\r\nline2") << 0 << "X" << QByteArray("Xline1\r\nline2");
        QTest::newRow("lone CR and trailing CR LF")
            << QByteArray("a\rb\nc\r\n") << -1 << "X" << QByteArray("a\rb\nc\r\nX");
        QTest::newRow("no-break space and tab") << QByteArray("a\xC2\xA0"
                                                              "b\tc")
                                                << -1 << "X"
                                                << QByteArray("a\xC2\xA0"
                                                              "b\tcX");
        QTest::newRow("Enter in a CR LF text") << QByteArray("a\r\nb") << -1 << "\nc" << QByteArray("a\r\nb\r\nc");
        QTest::newRow("Enter in an LF text") << QByteArray("a\nb\rc") << -1 << "\n" << QByteArray("a\nb\rc\n");
        QTest::newRow("Backspace joins CR LF lines")
            << QByteArray("l1\r\nl2\r\nl3") << 6 << "\b" << QByteArray("l1\r\nl2l3");
        QTest::newRow("empty") << QByteArray() << -1 << "X" << QByteArray("X");
    }
    void memoKeepsUntouchedText()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, at);
        QFETCH(QString, keys);
        QFETCH(QByteArray, expected);
        auto &a = scratch->admin();
        a.execute(QStringLiteral("update cells set tx = ") + a.literal(QString::fromUtf8(stored)) +
                  QStringLiteral(" where id = 1"));
        a.execute(QStringLiteral("delete from writes"));
        model->refresh();
        DBMemo memo;
        memo.setDataSource(model.get());
        memo.setDataField(QStringLiteral("tx"));
        memo.show();
        QVERIFY(!memo.isReadOnly());
        QTextCursor c = memo.textCursor();
        if (at < 0)
            c.movePosition(QTextCursor::End);
        else
            c.setPosition(at);
        memo.setTextCursor(c);
        memo.setFocus();
        for (QChar k : keys) {
            if (k == QLatin1Char('\n'))
                QTest::keyClick(&memo, Qt::Key_Return);
            else if (k == QLatin1Char('\b'))
                QTest::keyClick(&memo, Qt::Key_Backspace);
            else
                QTest::keyClicks(&memo, QString(k));
        }
        forms::guarded([&] { model->post(); });
        QCOMPARE(scalar(QStringLiteral("select hex(tx) from cells where id = 1")),
                 QString::fromLatin1(expected.toHex().toUpper()));
    }

    // A memo that is shown and left without typing writes nothing, even when the text holds line
    // breaks the editor itself would write differently.
    void memoWithoutTypingWritesNothing()
    {
        const QStringList before = serverBytes();
        for (const char *field : {"tx", "lt"}) {
            DBMemo memo;
            memo.setDataSource(model.get());
            memo.setDataField(QLatin1String(field));
            memo.show();
            QVERIFY(memo.toPlainText().startsWith(QLatin1String(field[0] == 't' ? "line1" : "a")));
            grid->setCurrentIndex(model->index(1, 0));
            grid->setCurrentIndex(model->index(0, 0));
        }
        forms::guarded([&] { model->post(); });
        QCOMPARE(serverBytes(), before);
        QCOMPARE(scalar(QStringLiteral("select count(*) from writes")), QStringLiteral("0"));
    }

    // A long value shows a bounded beginning in the grid; the editor and the memo get it whole.
    void longValueShowsItsBeginning()
    {
        QByteArray big;
        for (int i = 0; big.size() < 300000; ++i)
            big += "line " + QByteArray::number(i) + " \xC3\xA9\r\n";
        auto &a = scratch->admin();
        a.execute(QStringLiteral("update cells set lt = ") + a.literal(QString::fromUtf8(big)) +
                  QStringLiteral(", bl = repeat(x'FE', 60000) where id = 1"));
        model->refresh();
        const QString full = QString::fromUtf8(big);
        const QModelIndex lt = model->index(0, column(QStringLiteral("lt")));
        const QString shown = model->data(lt, Qt::DisplayRole).toString();
        QVERIFY2(shown.size() < 2000, qPrintable(QString::number(shown.size())));
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(full.startsWith(shown.chopped(1)));
        QCOMPARE(model->data(lt, Qt::EditRole).toString(), full);
        const QString blob = model->data(model->index(0, column(QStringLiteral("bl"))), Qt::DisplayRole).toString();
        QVERIFY(blob.size() < 2000);
        QVERIFY(blob.startsWith(QLatin1String("0xFEFEFE")));
        QVERIFY(blob.endsWith(QChar(0x2026)));

        DBMemo memo;
        memo.setDataSource(model.get());
        memo.setDataField(QStringLiteral("lt"));
        QCOMPARE(memo.toPlainText(), QString(full).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    CellValuesTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "cell_values.moc"
