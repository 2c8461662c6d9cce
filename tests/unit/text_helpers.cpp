/*
 * Data-driven tests for two text helpers: SplitText, which cuts a string at a separator character
 * into a TMemsplit record, and PosNoCase with ContainsNoCase, which find one string inside another
 * ignoring case. Each _data slot fills a table of named rows, and its paired slot fetches one row
 * at a time with QFETCH and checks the helper's output against it. SplitText results are read as
 * items numbered from 1 up to TMemsplit::kMaxItems, and unused slots are expected to be empty.
 * PosNoCase answers with a 1-based position, or 0 when the text is absent. No QApplication is
 * needed, so the tests run under QTEST_APPLESS_MAIN.
 */
#include "util/TextHelpers.h"
#include <QTest>

class TextHelpersTest : public QObject {
    Q_OBJECT
private slots:
    void splitText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("two pieces") << "YYYY,YY" << false << QStringList{"YYYY", "YY"};
        // With keep true the separator stays at the end of the piece it closes, giving "YYYY,"
        // rather than "YYYY"; the last piece has no separator to keep.
        QTest::newRow("two pieces kept") << "YYYY,YY" << true << QStringList{"YYYY,", "YY"};
        QTest::newRow("no separator") << "abc" << false << QStringList{"abc"};
        // Empty text still yields one empty piece, so count is 1, not 0.
        QTest::newRow("empty text") << "" << false << QStringList{""};
        // Every separator starts a new piece: two adjacent commas leave an empty piece between
        // them and a trailing comma leaves an empty last piece, so three separators give four
        // pieces.
        QTest::newRow("adjacent and trailing") << "a,,b," << false << QStringList{"a", "", "b", ""};
        QTest::newRow("leading separator") << ",a" << false << QStringList{"", "a"};
        QTest::newRow("leading separator kept") << ",a" << true << QStringList{",", "a"};
        QTest::newRow("non-ASCII") << "é,ß" << false << QStringList{"é", "ß"};
    }
    void splitText()
    {
        QFETCH(QString, text);
        QFETCH(bool, keep);
        QFETCH(QStringList, pieces);
        // The result carries the input text back along with the pieces, which the next check
        // relies on.
        const TMemsplit r = SplitText(text, QLatin1Char(','), keep);
        QCOMPARE(r.text, text);
        QCOMPARE(r.count, int(pieces.size()));
        // items is indexed from 1, so expected piece k is pieces[k - 1].
        for (int k = 1; k <= r.count; ++k)
            QCOMPARE(r.items[k], pieces[k - 1]);
        // Slots past count, up to kMaxItems, must be empty rather than holding leftover pieces.
        for (int k = r.count + 1; k <= TMemsplit::kMaxItems; ++k)
            QVERIFY(r.items[k].isEmpty());
    }
    void splitTextKeepsTheRestBeyondTheLimit()
    {
        // 250 separators: the first 199 cut, the 200th piece keeps the whole rest so nothing is lost.
        QStringList parts;
        for (int i = 0; i <= 250; ++i)
            parts << QString::number(i);
        const QString text = parts.join(QLatin1Char(','));
        const TMemsplit r = SplitText(text, QLatin1Char(','), false);
        // Piece i holds the number i - 1, so items[199] is "198" and items[200] begins at "199".
        QCOMPARE(r.count, 200);
        QCOMPARE(r.items[1], QStringLiteral("0"));
        QCOMPARE(r.items[199], QStringLiteral("198"));
        // The last piece is the rest of the text with its commas left in, from "199" through
        // "250".
        QCOMPARE(r.items[200], parts.mid(199).join(QLatin1Char(',')));
    }
    void posNoCase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sought");
        QTest::addColumn<int>("pos");
        // Positions are 1-based: "TABLE" starts at the eighth character of "Create Table".
        QTest::newRow("word in text") << "Create Table"
                                      << "TABLE" << 8;
        QTest::newRow("first of two") << "aXbx"
                                      << "X" << 2;
        QTest::newRow("longer sought") << "abc"
                                       << "abcd" << 0;
        // An empty sought string counts as found at position 1, even in empty text, and so
        // ContainsNoCase is true for it.
        QTest::newRow("empty sought") << "abc"
                                      << "" << 1;
        QTest::newRow("both empty") << ""
                                    << "" << 1;
        QTest::newRow("absent") << "abc"
                                << "d" << 0;
        // Case folding here does not cover accented letters: É and é do not match.
        QTest::newRow("accented capital not folded") << "é"
                                                     << "É" << 0;
        QTest::newRow("unsigned") << "int(11) unsigned"
                                  << "UNSIGNED" << 9;
    }
    void posNoCase()
    {
        QFETCH(QString, text);
        QFETCH(QString, sought);
        QFETCH(int, pos);
        QCOMPARE(PosNoCase(text, sought), pos);
        // ContainsNoCase must agree with PosNoCase: it is true exactly when the position is above
        // 0.
        QCOMPARE(ContainsNoCase(text, sought), pos > 0);
    }
};

QTEST_APPLESS_MAIN(TextHelpersTest)
#include "text_helpers.moc"
