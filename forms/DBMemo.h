#pragma once
#include "db/DatasetModel.h"
#include <QPlainTextEdit>
#include <QPointer>
#include <vector>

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
    void load(const QString &value);
    void contentsChanged(int pos, int removed, int added);
    qsizetype valuePos(qsizetype docPos) const;
    void writeBack(); // hands the edited value to the data set's current row

    QPointer<db::DatasetModel> source_;
    QString field_;
    QList<QMetaObject::Connection> links_;
    // The editor keeps every line break as one paragraph break and would hand back "\n" for a
    // stored "\r\n" or "\r". So the value is kept as stored, and each edit is applied to it where
    // it happened: the text the user did not touch keeps its characters.
    QString value_;
    std::vector<qsizetype> pairs_; // document positions of breaks that stand for "\r\n" in value_
    QString newline_;              // what a typed line break becomes: the value's own first kind
    bool loading_ = false;         // showing the data set's value: not an edit
    bool edited_ = false;          // value_ holds an edit not yet handed to the data set
    bool writing_ = false;         // handing an edit to the data set
};
