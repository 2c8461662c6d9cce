#pragma once
#include "db/DatasetModel.h"
#include <QPlainTextEdit>
#include <QPointer>
#include <string_view>
#include <vector>

class DBMemoLargeView;

// A data-aware memo: bound to a data source and a field name, it shows that field of the current
// row and edits it; detached (no data source) it is empty. Its height is set by the caller.
// The field is looked up by name whenever the data set changes, so a memo whose field is missing
// from the current result simply stays empty and read-only.
//
// What is typed reaches the data set when the row is posted or left, when the data set takes
// held edits (the Data Browser's does); otherwise with every change. A large value (a megabyte,
// or more lines than a page editor lays out quickly) is shown in an editor of its own that keeps
// the value's bytes as they are with a compact line index, so that opening it, typing in it and
// resizing it cost no more for a hundred megabytes than for a page. Its lines are not wrapped.
class DBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DBMemo(QWidget *parent = nullptr);
    ~DBMemo() override;
    void setDataSource(db::DatasetModel *model);
    db::DatasetModel *dataSource() const { return source_; }
    void setDataField(const QString &name);
    QString dataField() const { return field_; }
    int memoHeight() const { return maximumHeight(); }
    void setMemoHeight(int h) { setFixedHeight(h); }
    // The text shown, with every line break as "\n" (as a plain text editor hands it out), from
    // whichever editor shows it.
    QString toPlainText() const;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    // Why the memo looks at the data set again.
    enum class Change {
        Rebound, // another row, field or data source, or the data set was reopened: start afresh
        Cell,    // the data set changed the bound cell: what was typed and not handed over goes
        Other,   // anything else (the data set's state): an edit in progress stays
    };
    int fieldColumn() const;  // model column of the data field, -1 when it cannot be resolved
    void refresh(Change why); // shows the bound value of the current row
    void showSmall(const QString &value, bool force);
    void showLarge(std::string_view value, Change why);
    void load(const QString &value);
    void contentsChanged(int pos, int removed, int added);
    qsizetype valuePos(qsizetype docPos) const;
    void changed();  // after each change the user made
    void handOver(); // hands the edited value to the data set's current row
    void dropEdit();
    void setEditable(bool on);
    bool largeShown() const;

    QPointer<db::DatasetModel> source_;
    QString field_;
    QList<QMetaObject::Connection> links_;
    // The editor keeps every line break as one paragraph break and would hand back "\n" for a
    // stored "\r\n" or "\r". So the value is kept as stored, and each edit is applied to it where
    // it happened: the text the user did not touch keeps its characters.
    QString value_;
    std::vector<qsizetype> pairs_;     // document positions of breaks that stand for "\r\n" in value_
    QString newline_;                  // what a typed line break becomes: the value's own first kind
    DBMemoLargeView *large_ = nullptr; // shown instead of the text above for a large value
    const char *largeBytes_ = nullptr; // the data set's bytes the large view was last found to hold
    size_t largeSize_ = 0;
    bool loading_ = false; // showing the data set's value: not an edit
    bool edited_ = false;  // the memo holds an edit not yet handed to the data set
    bool holding_ = false; // the data set knows of that edit and will ask for it
    bool writing_ = false; // handing an edit to the data set
};
