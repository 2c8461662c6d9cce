#include "db/ResultSet.h"
#include <QTest>
#include <string>
#include <vector>

// The compact result store hands back every cell exactly as it was put in: rows of every length
// (the cell ends take one, two or four bytes by the row's length, around each limit), NULL apart
// from the empty text, rows that cross from one storage block into the next, and a row larger
// than a block.
class TestResultSet : public QObject {
    Q_OBJECT
private slots:
    void everyCellComesBackAsStored_data()
    {
        QTest::addColumn<int>("columns");
        QTest::newRow("one column") << 1;
        QTest::newRow("two columns") << 2;
        QTest::newRow("five columns") << 5;
        QTest::newRow("two hundred columns") << 200;
    }

    void everyCellComesBackAsStored()
    {
        QFETCH(int, columns);
        const size_t n = size_t(columns);
        std::vector<db::Column> cols(n);
        for (size_t c = 0; c < n; ++c)
            cols[c].name = QStringLiteral("c%1").arg(c);
        db::ResultSet rs(cols);

        // Row lengths (all cells together) around each limit of the cell ends, and between them.
        const std::vector<size_t> lengths{0, 1, n, 254, 255, 256, 257, 1000, 65534, 65535, 65536, 65537, 70000};
        struct Cell {
            bool null;
            std::string bytes;
        };
        std::vector<std::vector<Cell>> expected;
        for (int r = 0; r < 3000; ++r) {
            // Mostly short rows, so that many share a block and rows cross into the next one; one
            // row larger than any block.
            const size_t total = r == 1500    ? size_t(5) << 20
                                 : r % 7 == 0 ? lengths[size_t(r / 7) % lengths.size()]
                                              : size_t(r % 120);
            std::vector<Cell> row(n);
            std::vector<const char *> ptrs(n);
            std::vector<unsigned long> lens(n);
            for (size_t c = 0; c < n; ++c) {
                const size_t len = total / n + (c + 1 == n ? total % n : 0);
                row[c].null = r % 5 == 3 && c == size_t(r) % n;
                for (size_t k = 0; k < len && !row[c].null; ++k)
                    row[c].bytes += char('a' + (r * 7 + int(c) * 3 + int(k)) % 26);
                ptrs[c] = row[c].null ? nullptr : row[c].bytes.data();
                lens[c] = row[c].null ? 0 : (unsigned long)row[c].bytes.size();
            }
            rs.appendRow(ptrs.data(), lens.data());
            expected.push_back(std::move(row));
        }

        QCOMPARE(rs.rowCount(), qint64(expected.size()));
        for (size_t r = 0; r < expected.size(); ++r)
            for (size_t c = 0; c < n; ++c) {
                const Cell &want = expected[r][c];
                if (rs.isNull(qint64(r), int(c)) != want.null || rs.raw(qint64(r), int(c)) != want.bytes)
                    QFAIL(qPrintable(QStringLiteral("row %1, column %2 differs").arg(r).arg(c)));
            }
    }
};

QTEST_MAIN(TestResultSet)
#include "result_set.moc"
