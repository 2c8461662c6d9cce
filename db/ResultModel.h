#pragma once
#include "db/CellText.h"
#include "db/DatasetModel.h"
#include "db/Query.h"

namespace db {

// Read-only grid model over a query's result (the SQL editor's grid). Follows the query:
// empties when it closes, shows the new rows when it opens.
class ResultModel : public DatasetModel {
    Q_OBJECT
public:
    explicit ResultModel(Query *query, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    bool isActive() const override;
    State state() const override;
    QString fieldName(int col) const override;
    std::optional<std::string_view> fieldUtf8(int col) const override;

private:
    bool isText(int col, std::string_view bytes) const;
    void reload();
    Query *query_;
    std::shared_ptr<const ResultSet> rs_;
    CellDecoder utf8_;
};

} // namespace db
