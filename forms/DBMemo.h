#pragma once
#include "db/DatasetModel.h"
#include <QPlainTextEdit>

// A data-aware memo: bound to a data source and a field name, it shows that field of the current
// row and edits it; detached (no data source) it is empty. Its height is set by the caller.
class DBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DBMemo(QWidget *parent = nullptr);
    void setDataSource(db::DatasetModel *model);
    db::DatasetModel *dataSource() const { return source_; }
    void setDataField(const QString &name);
    QString dataField() const { return field_; }
    int memoHeight() const { return maximumHeight(); }
    void setMemoHeight(int h) { setFixedHeight(h); }
private:
    db::DatasetModel *source_ = nullptr;
    QString field_;
};
