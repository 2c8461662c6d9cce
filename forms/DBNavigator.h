#pragma once
#include "db/DatasetModel.h"
#include <QPointer>
#include <QWidget>
#include <array>

class QToolButton;

// Record navigator: first, prior, next, last, insert, delete, edit, post, cancel, refresh.
// Each button is enabled only when its operation makes sense in the dataset's state. The buttons
// never take the keyboard focus: it stays with the control the user works in.
class DBNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
    static constexpr int buttonCount = nbRefresh + 1;

    explicit DBNavigator(QWidget *parent = nullptr);
    void setDataSource(db::DatasetModel *model);
    db::DatasetModel *dataSource() const { return source_; }
    QToolButton *button(Button b) const { return buttons_[b]; }
    void click(Button b); // what pressing the button does (also when it is disabled: nothing)

private:
    void updateButtons();
    void handOverOpenEditor();
    void run(Button b);

    QPointer<db::DatasetModel> source_;
    QList<QMetaObject::Connection> links_;
    std::array<QToolButton *, buttonCount> buttons_{};
};
