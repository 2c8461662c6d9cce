// What the Data Browser's memo writes, for short and for large texts: exactly the typed change,
// handed to the row when the row is posted or left, whichever way that happens.
#include "db/TableModel.h"
#include "forms/DBGrid.h"
#include "forms/DBMemo.h"
#include "forms/DBNavigator.h"
#include "forms/ErrorBox.h"
#include "forms/uMain.h"
#include "support/MainWindowFixture.h"
#include "support/SqlFixtures.h"
#include <QAction>
#include <QCryptographicHash>
#include <QTest>
#include <QToolButton>
#include <Qsci/qsciscintilla.h>

using namespace testsupport;

namespace {

const QString kDb = QStringLiteral("vt_memo_post");

// A stored text with every kind of line break and some characters an editor may rewrite: CR LF
// first (so a typed line break is CR LF), a lone CR, a lone LF, a line separator, no-break spaces
// and a tab; filled up with CR LF lines to the size asked for.
QByteArray storedText(int bytes)
{
    QByteArray v = "first line \xC2\xA0 nbsp\r\nsecond\rlone CR\nLF only\xE2\x80\xA8"
                   "after LS\tand tab\r\n";
    for (int i = 0; v.size() < bytes; ++i)
        v += "row " + QByteArray::number(i).rightJustified(7, '0') + " lorem ipsum \xC3\xA9 dolor\xC2\xA0sit amet\r\n";
    return v + "last line";
}

constexpr int kSmall = 300;
constexpr int kLarge = 3 * 1024 * 1024;

// An edit of the stored bytes: at (negative: counted from the end), removing some, inserting some.
struct Splice {
    int at = 0, removed = 0;
    QByteArray inserted;
    QByteArray applyTo(QByteArray v) const { return v.replace(at < 0 ? v.size() + at + 1 : at, removed, inserted); }
};

// Plays keystrokes on the widget: "ctrl+home", "ctrl+end", "right*N", "enter", "backspace", "undo",
// or "type:TEXT".
void play(QWidget *target, const QStringList &steps)
{
    for (const QString &s : steps) {
        if (s == QLatin1String("ctrl+home"))
            QTest::keyClick(target, Qt::Key_Home, Qt::ControlModifier);
        else if (s == QLatin1String("ctrl+end"))
            QTest::keyClick(target, Qt::Key_End, Qt::ControlModifier);
        else if (s.startsWith(QLatin1String("right*")))
            for (int i = s.mid(6).toInt(); i > 0; --i)
                QTest::keyClick(target, Qt::Key_Right);
        else if (s == QLatin1String("enter"))
            QTest::keyClick(target, Qt::Key_Return);
        else if (s == QLatin1String("backspace"))
            QTest::keyClick(target, Qt::Key_Backspace);
        else if (s == QLatin1String("undo"))
            QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
        else if (s.startsWith(QLatin1String("type:")))
            QTest::keyClicks(target, s.mid(5));
        else
            qFatal("unknown step %s", qPrintable(s));
    }
}

} // namespace

Q_DECLARE_METATYPE(Splice)

class MemoPostingTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SandboxSql> probe;
    std::unique_ptr<ScopedAccount> account;
    std::unique_ptr<TfrmMain> w;

    DBMemo *memo() { return part<DBMemo>(*w, "DBMemo1"); }
    DBGrid *grid() { return part<DBGrid>(*w, "DBGrid1"); }
    DBNavigator *nav() { return part<DBNavigator>(*w, "DBNavigator1"); }

    void store(const QByteArray &body)
    {
        probe->exec(QStringLiteral("update `%1`.docs set body = x'%2' where id = 1")
                        .arg(kDb, QString::fromLatin1(body.toHex())));
    }
    // Length and digest of a value on the server, to compare megabytes at once.
    QString serverDigest(const QString &where)
    {
        return probe->value(
            QStringLiteral("select concat(length(body), ' ', md5(body)) from `%1`.docs where %2").arg(kDb, where));
    }
    static QString digest(const QByteArray &v)
    {
        return QString::number(v.size()) + QLatin1Char(' ') +
               QString::fromLatin1(QCryptographicHash::hash(v, QCryptographicHash::Md5).toHex());
    }

    void open(const QStringList &path)
    {
        QList<BoxWatcher::Box> boxes;
        selectNode(*w, nodeAt(*w, path), &boxes);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.isEmpty() ? QString() : boxes.first().text));
    }
    void clickCell(int row, int field)
    {
        const QModelIndex i = grid()->model()->index(row, field);
        grid()->scrollTo(i);
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, grid()->visualRect(i).center());
    }
    // Opens the memo on the body of a row and types there. (The grid's click handler is called
    // directly: a click would give the grid the focus, and its leaving drops a new row nobody
    // typed into before the memo could.)
    void typeInMemo(int row, const QStringList &steps)
    {
        grid()->setCurrentIndex(grid()->model()->index(row, 1));
        w->DBGrid1CellClick(1);
        QCOMPARE(memo()->memoHeight(), 55);
        focusInWindow(*w, memo());
        play(QApplication::focusWidget(), steps);
    }

private slots:
    void initTestCase()
    {
        forms::setTerminateHandler([] { QFAIL("the error box's Cancel was pressed"); });
        isolateProfileStore();
        probe = std::make_unique<SandboxSql>();
        probe->exec(QStringLiteral("drop database if exists `%1`").arg(kDb));
        probe->exec(QStringLiteral("create database `%1`").arg(kDb));
        account = std::make_unique<ScopedAccount>(QStringLiteral("vt_memopost"), QStringLiteral("memopost-pw"),
                                                  QStringLiteral("vt\\_memo\\_post"));
    }

    void init()
    {
        probe->exec(QStringLiteral("drop table if exists `%1`.docs").arg(kDb));
        probe->exec(QStringLiteral("create table `%1`.docs (id int auto_increment primary key, body longtext, "
                                   "note text, n int)")
                        .arg(kDb));
        probe->exec(
            QStringLiteral("insert into `%1`.docs values (1, '', 'note one', 1), (2, 'two', 'note two', 2)").arg(kDb));
        probe->exec(QStringLiteral("create table if not exists `%1`.other (a int)").arg(kDb));
        w = std::make_unique<TfrmMain>();
        w->show();
        QVERIFY(connectMain(*w, account->profile()));
    }

    void cleanup() { w.reset(); }

    void cleanupTestCase()
    {
        probe->exec(QStringLiteral("drop database if exists `%1`").arg(kDb));
        account.reset();
    }

    // Posting writes the stored text with the typed change and nothing else: line breaks of every
    // kind, no-break spaces and the rest of the bytes stay as they were.
    void postWritesExactlyTheTypedChange_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<Splice>("change");
        QTest::addColumn<QString>("sqlMode"); // the session's, when set
        for (int size : {kSmall, kLarge}) {
            const QByteArray tag = size == kSmall ? "short: " : "large: ";
            QTest::newRow(tag + "typed at the start")
                << size << QStringList{"ctrl+home", "type:X"} << Splice{0, 0, "X"} << QString();
            QTest::newRow(tag + "Enter inside the first line")
                << size << QStringList{"ctrl+home", "right*5", "enter"} << Splice{5, 0, "\r\n"} << QString();
            // "first line", a blank, a no-break space, " nbsp" and the line break: 18 steps.
            QTest::newRow(tag + "Backspace joins CR LF lines")
                << size << QStringList{"ctrl+home", "right*18", "backspace"} << Splice{18, 2, {}} << QString();
            QTest::newRow(tag + "typed after a lone CR")
                << size << QStringList{"ctrl+home", "right*25", "type:Y"} << Splice{27, 0, "Y"} << QString();
            QTest::newRow(tag + "typed at the end")
                << size << QStringList{"ctrl+end", "type:Z"} << Splice{-1, 0, "Z"} << QString();
            QTest::newRow(tag + "Enter at the end")
                << size << QStringList{"ctrl+end", "enter"} << Splice{-1, 0, "\r\n"} << QString();
            QTest::newRow(tag + "a no-break space typed")
                << size << QStringList{"ctrl+home", QStringLiteral("type:\u00A0")} << Splice{0, 0, "\xC2\xA0"}
                << QString();
            QTest::newRow(tag + "typed and undone")
                << size << QStringList{"ctrl+home", "type:abc", "undo", "undo", "undo"} << Splice{} << QString();
            for (const QString &mode : {QString(), QStringLiteral("NO_BACKSLASH_ESCAPES,ANSI_QUOTES")})
                QTest::newRow(tag + "quotes and backslashes" + (mode.isEmpty() ? "" : ", " + mode.toLatin1()))
                    << size << QStringList{"ctrl+end", "type:it's \"q\" \\' x"} << Splice{-1, 0, "it's \"q\" \\' x"}
                    << mode;
        }
    }
    void postWritesExactlyTheTypedChange()
    {
        QFETCH(int, size);
        QFETCH(QStringList, steps);
        QFETCH(Splice, change);
        QFETCH(QString, sqlMode);
        const QByteArray stored = storedText(size);
        store(stored);
        open({kDb, QStringLiteral("docs")});
        if (!sqlMode.isEmpty())
            w->zc.execute(QStringLiteral("set session sql_mode = '%1'").arg(sqlMode));
        typeInMemo(0, steps);
        w->dsData->post();
        QCOMPARE(serverDigest(QStringLiteral("id = 1")), digest(change.applyTo(stored)));
        QCOMPARE(serverDigest(QStringLiteral("id = 2")), digest("two"));
    }

    // After a post the memo shows what the server stored, also when that is not what was typed
    // and is as long.
    void memoShowsWhatTheServerStored_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("short") << kSmall;
        QTest::newRow("large") << kLarge;
    }
    void memoShowsWhatTheServerStored()
    {
        QFETCH(int, size);
        const QByteArray stored = storedText(size);
        store(stored);
        probe->exec(QStringLiteral("create trigger `%1`.upper_body before update on `%1`.docs for each row "
                                   "set new.body = upper(new.body)")
                        .arg(kDb));
        open({kDb, QStringLiteral("docs")});
        typeInMemo(0, {"ctrl+home", "type:x"});
        w->dsData->post();
        const QByteArray upper = QString::fromUtf8("x" + stored).toUpper().toUtf8();
        QCOMPARE(upper.size(), stored.size() + 1);
        QCOMPARE(serverDigest(QStringLiteral("id = 1")), digest(upper));
        const QString shown = memo()->toPlainText();
        QVERIFY2(shown.startsWith(QStringLiteral("XFIRST LINE")), qPrintable(shown.left(40)));
        QCOMPARE(shown.size(), QString::fromUtf8(upper).replace(QLatin1String("\r\n"), QLatin1String("\n")).size());
    }

    // The SQL editor's memo shows a large text of a query's result and takes no keys.
    void editorMemoShowsALargeTextReadOnly()
    {
        const QByteArray stored = storedText(kLarge);
        store(stored);
        open({kDb, QStringLiteral("docs")});
        part<QsciScintilla>(*w, "sqlEditor")->setText(QStringLiteral("select * from docs"));
        const auto boxes = pressIn(*w, part<QsciScintilla>(*w, "sqlEditor"), Qt::Key_F9, Qt::ControlModifier);
        QVERIFY(boxes.isEmpty());
        DBGrid *g = part<DBGrid>(*w, "DBGrid2");
        g->setCurrentIndex(g->model()->index(0, 1));
        w->DBGrid2CellClick(1);
        DBMemo *m = part<DBMemo>(*w, "DBMemo2");
        QCOMPARE(m->memoHeight(), 60);
        QVERIFY(m->isReadOnly());
        focusInWindow(*w, m);
        play(QApplication::focusWidget(), {"ctrl+home", "type:typed", "enter"});
        const QString shown = m->toPlainText();
        QVERIFY2(shown.startsWith(QStringLiteral("first line   nbsp\nsecond\n")), qPrintable(shown.left(40)));
        QCOMPARE(shown.size(), QString::fromUtf8(stored).replace(QLatin1String("\r\n"), QLatin1String("\n")).size());
        QCOMPARE(serverDigest(QStringLiteral("id = 1")), digest(stored));
    }

    // Typing puts the row in edit (the navigator offers Post and Cancel) but leaves the row's
    // value as it was until the row is posted; Cancel drops what was typed.
    void typedTextWaitsForThePost_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("short") << kSmall;
        QTest::newRow("large") << kLarge;
    }
    void typedTextWaitsForThePost()
    {
        QFETCH(int, size);
        const QByteArray stored = storedText(size);
        store(stored);
        open({kDb, QStringLiteral("docs")});
        typeInMemo(0, {"ctrl+home", "type:Q"});
        QCOMPARE(w->dsData->state(), db::DatasetModel::State::Edit);
        QVERIFY(nav()->button(DBNavigator::nbPost)->isEnabled());
        const QModelIndex body = w->dsData->index(0, 1);
        QCOMPARE(w->dsData->data(body, Qt::EditRole).toString(), QString::fromUtf8(stored));

        nav()->click(DBNavigator::nbCancel);
        QCOMPARE(w->dsData->state(), db::DatasetModel::State::Browse);
        QVERIFY(memo()->toPlainText().startsWith(QLatin1String("first line")));
        w->dsData->post();
        QCOMPARE(serverDigest(QStringLiteral("id = 1")), digest(stored));

        // Typed again after the cancel: the memo still edits the row.
        typeInMemo(0, {"ctrl+home", "type:R"});
        nav()->click(DBNavigator::nbPost);
        QCOMPARE(serverDigest(QStringLiteral("id = 1")), digest("R" + stored));
    }

    // Every way a row's edit is posted or the row is left takes what was typed in the memo along.
    void everyWayOfLeavingTheRowTakesTheMemoText_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("way");
        for (int size : {kSmall, kLarge})
            for (const char *way :
                 {"navigator Post", "navigator Next", "row left by key", "another table selected", "Disconnect", "Exit",
                  "window closed", "memo detached by a click, then Post", "another text column clicked, then Post"})
                QTest::newRow(
                    qPrintable(QString::fromLatin1(size == kSmall ? "short: " : "large: ") + QLatin1String(way)))
                    << size << QString::fromLatin1(way);
        // A new row typed into only through the memo is kept, not dropped as untouched.
        QTest::newRow("new row, another table selected") << kSmall << QStringLiteral("new row, another table selected");
        QTest::newRow("new row, navigator Post") << kSmall << QStringLiteral("new row, navigator Post");
    }
    void everyWayOfLeavingTheRowTakesTheMemoText()
    {
        QFETCH(int, size);
        QFETCH(QString, way);
        const QByteArray stored = storedText(size);
        store(stored);
        open({kDb, QStringLiteral("docs")});
        const bool newRow = way.startsWith(QLatin1String("new row"));
        int row = 0;
        if (newRow) {
            nav()->click(DBNavigator::nbInsert);
            row = w->dsData->currentRow();
            QCOMPARE(row, 2);
            typeInMemo(row, {"type:new \u00A0row", "enter", "type:2"});
        } else {
            typeInMemo(row, {"ctrl+home", "type:X"});
        }
        // A new row's empty text has no line break of its own: Enter types a line feed.
        const QByteArray expected = newRow ? QByteArray("new \xC2\xA0row\n2") : "X" + stored;

        QList<BoxWatcher::Box> boxes = boxesDuring([&] {
            if (way.endsWith(QLatin1String("navigator Post"))) {
                nav()->click(DBNavigator::nbPost);
            } else if (way == QLatin1String("navigator Next")) {
                nav()->click(DBNavigator::nbNext);
            } else if (way == QLatin1String("row left by key")) {
                focusInWindow(*w, grid());
                QTest::keyClick(grid(), Qt::Key_Down);
            } else if (way.endsWith(QLatin1String("another table selected"))) {
                open({kDb, QStringLiteral("other")});
            } else if (way == QLatin1String("Disconnect")) {
                w->findChild<QAction *>(QStringLiteral("mu12Disconnect"))->trigger();
            } else if (way == QLatin1String("Exit")) {
                w->findChild<QAction *>(QStringLiteral("mu13Exit"))->trigger();
            } else if (way == QLatin1String("window closed")) {
                QVERIFY(w->close());
            } else if (way.startsWith(QLatin1String("memo detached"))) {
                clickCell(0, 3); // n: not a text column
                QVERIFY(memo()->dataSource() == nullptr);
                nav()->click(DBNavigator::nbPost);
            } else if (way.startsWith(QLatin1String("another text column"))) {
                clickCell(0, 2);
                QCOMPARE(memo()->dataField(), QStringLiteral("note"));
                QCOMPARE(memo()->toPlainText(), QStringLiteral("note one"));
                nav()->click(DBNavigator::nbPost);
            } else {
                QFAIL("unknown way");
            }
        });
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.isEmpty() ? QString() : boxes.first().text));
        if (newRow) {
            QCOMPARE(serverDigest(QStringLiteral("id = 3")), digest(expected));
        } else {
            QCOMPARE(serverDigest(QStringLiteral("id = 1")), digest(expected));
            QCOMPARE(serverDigest(QStringLiteral("id = 2")), digest("two"));
        }
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MemoPostingTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "memo_posting.moc"
