#include "forms/ColumnStatements.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Quote.h"
#include "util/TextHelpers.h"

#include <QRegularExpression>

bool serverHasRenameColumn(unsigned long versionNumber, bool isMariaDB)
{
    return isMariaDB ? versionNumber >= 100502 : versionNumber >= 80000;
}

QString renameColumnStatement(const QString &database, const QString &table, const QString &oldName,
                              const QString &newName)
{
    return QStringLiteral("alter table ") + db::qualifiedName(database, table) + QStringLiteral(" rename column ") +
           db::quoteIdent(oldName) + QStringLiteral(" to ") + db::quoteIdent(newName);
}

namespace {

// Defaults that the listing shows as expressions rather than values: the current time and bit values.
bool isExpressionDefault(const QString &value)
{
    const QString v = UpperAscii(value.trimmed());
    if (v == QLatin1String("CURRENT_TIMESTAMP") || v.startsWith(QLatin1String("CURRENT_TIMESTAMP(")))
        return true;
    static const QRegularExpression bits(QStringLiteral("^B'[01]*'$"));
    return bits.match(v).hasMatch();
}

} // namespace

QString changeColumnNameStatement(const QString &database, const QString &table, const ColumnListing &column,
                                  const QString &newName, db::LiteralEscapes escapes)
{
    QString s = QStringLiteral("alter table ") + db::qualifiedName(database, table) + QStringLiteral(" change ") +
                db::quoteIdent(column.field) + QLatin1Char(' ') + db::quoteIdent(newName) + QLatin1Char(' ') +
                column.type;
    if (!column.collation.isEmpty())
        s += QStringLiteral(" COLLATE ") + db::quoteLiteral(column.collation, escapes);
    s += column.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
    if (column.hasDefault)
        s += QStringLiteral(" DEFAULT ") +
             (isExpressionDefault(column.defaultValue) ? column.defaultValue : db::quoteLiteral(column.defaultValue, escapes));
    // The server's own words (auto_increment, on update ...) are valid column attributes; anything it
    // cannot take back makes it refuse the statement rather than change the column.
    if (!column.extra.trimmed().isEmpty())
        s += QLatin1Char(' ') + column.extra.trimmed();
    if (!column.comment.isEmpty())
        s += QStringLiteral(" COMMENT ") + db::quoteLiteral(column.comment, escapes);
    return s;
}

QString buildRenameStatement(db::Connection &conn, const QString &database, const QString &table,
                             const QString &oldName, const QString &newName, bool useRenameColumn)
{
    if (useRenameColumn)
        return renameColumnStatement(database, table, oldName, newName);

    const auto rs = conn.query(QStringLiteral("show full columns from ") + db::quoteIdent(table) +
                               QStringLiteral(" from ") + db::quoteIdent(database));
    if (rs) {
        const int cField = rs->columnIndex(QStringLiteral("Field")), cType = rs->columnIndex(QStringLiteral("Type")),
                  cColl = rs->columnIndex(QStringLiteral("Collation")), cNull = rs->columnIndex(QStringLiteral("Null")),
                  cDef = rs->columnIndex(QStringLiteral("Default")), cExtra = rs->columnIndex(QStringLiteral("Extra")),
                  cComment = rs->columnIndex(QStringLiteral("Comment"));
        for (qint64 r = 0; r < rs->rowCount(); ++r) {
            if (rs->text(r, cField) != oldName)
                continue;
            ColumnListing c;
            c.field = oldName;
            c.type = rs->text(r, cType);
            c.collation = cColl >= 0 ? rs->text(r, cColl) : QString();
            c.nullable = rs->text(r, cNull) == QLatin1String("YES");
            c.hasDefault = !rs->isNull(r, cDef);
            c.defaultValue = rs->text(r, cDef);
            c.extra = rs->text(r, cExtra);
            c.comment = cComment >= 0 ? rs->text(r, cComment) : QString();
            return changeColumnNameStatement(database, table, c, newName, conn.literalEscapes());
        }
    }
    throw db::Error(QStringLiteral("Unknown column '%1' in '%2'").arg(oldName, table));
}
