#pragma once
#include "db/DatasetModel.h"
#include <QPlainTextEdit>
#include <QPointer>

// A data-aware memo: bound to a data source and a field name, it shows that field of the current
// row and edits it; detached (no data source) it is empty. Its height is set by the caller.
// The field is looked up by name whenever the data set changes, so a memo whose field is missing
// from the current result simply stays empty and read-only.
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
    int fieldColumn() const; // model column of the data field, -1 when it cannot be resolved
    void refresh();          // shows the bound value of the current row
    void writeBack();        // hands the typed text to the data set's current row

    QPointer<db::DatasetModel> source_;
    QString field_;
    QList<QMetaObject::Connection> links_;
    bool loading_ = false; // showing the data set's value: not an edit
    bool writing_ = false; // handing an edit to the data set
};
