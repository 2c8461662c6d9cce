/*
 * Tests the SQL quoting helpers. quoteIdent wraps a name in backquotes and doubles any backquote
 * inside it. quoteLiteral wraps a value in single quotes, under one of two escaping modes.
 * qualifiedName joins two quoted identifiers with a dot. Rows with injection attempts show that
 * the quoted text ends only where the helper closes it.
 */
#include "db/Quote.h"
#include <QTest>

class TestQuote : public QObject {
    Q_OBJECT
private slots:
    void ident_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "users"
                               << "`users`";
        QTest::newRow("empty") << ""
                               << "``";
        // Doubling the backquote keeps the whole name one identifier; single quotes, double quotes
        // and backslashes need no change inside backquotes.
        QTest::newRow("backquote") << "a`b"
                                   << "`a``b`";
        QTest::newRow("injection") << "x`; drop table t; --"
                                   << "`x``; drop table t; --`";
        QTest::newRow("quotes and backslash stay") << "it's \\ \"q\""
                                                   << "`it's \\ \"q\"`";
        QTest::newRow("non-ASCII") << QString::fromUtf8("tábla_ünï") << QString::fromUtf8("`tábla_ünï`");
    }
    void ident()
    {
        QFETCH(QString, name);
        QFETCH(QString, quoted);
        QCOMPARE(db::quoteIdent(name), quoted);
    }

    void literal_data()
    {
        QTest::addColumn<QString>("value");
        // Backslash mode doubles each backslash as well as each single quote, while QuotesOnly
        // doubles only single quotes and leaves backslashes as they are.
        QTest::addColumn<QString>("backslashMode");
        QTest::addColumn<QString>("quotesOnlyMode");
        QTest::newRow("plain") << "abc" << "'abc'" << "'abc'";
        QTest::newRow("empty") << "" << "''" << "''";
        QTest::newRow("single quote") << "O'Brien" << "'O''Brien'" << "'O''Brien'";
        QTest::newRow("backslash") << "C:\\dir\\" << "'C:\\\\dir\\\\'" << "'C:\\dir\\'";
        // Traced for the input backslash then quote: Backslash mode gives two backslashes and two
        // quotes between the outer quotes, '\\''' in all, while QuotesOnly gives '\'''.
        QTest::newRow("escape before quote") << "\\'" << "'\\\\'''" << "'\\'''";
        QTest::newRow("injection") << "x\\' or 1=1 -- " << "'x\\\\'' or 1=1 -- '" << "'x\\'' or 1=1 -- '";
        QTest::newRow("double quote and backquote stay") << "\"`" << "'\"`'" << "'\"`'";
        QTest::newRow("non-ASCII") << QString::fromUtf8("żółw €") << QString::fromUtf8("'żółw €'")
                                   << QString::fromUtf8("'żółw €'");
    }
    void literal()
    {
        QFETCH(QString, value);
        QFETCH(QString, backslashMode);
        QFETCH(QString, quotesOnlyMode);
        QCOMPARE(db::quoteLiteral(value, db::LiteralEscapes::Backslash), backslashMode);
        QCOMPARE(db::quoteLiteral(value, db::LiteralEscapes::QuotesOnly), quotesOnlyMode);
    }

    void qualified()
    {
        QCOMPARE(db::qualifiedName("shop", "orders"), QString("`shop`.`orders`"));
        // The dot in c.d stays inside its backquotes, so only the joining dot separates the two
        // parts.
        QCOMPARE(db::qualifiedName("a`b", "c.d"), QString("`a``b`.`c.d`"));
    }
};

QTEST_MAIN(TestQuote)
#include "quote.moc"
