/*
 * Builds a row of ten flat tool buttons that move through, insert, delete, edit, post, cancel and
 * refresh a bound data set, and keeps their enabled state in step with it. Every press goes
 * through click, which first hands any open cell editor of a grid on the same data set to it,
 * reads the enabled state again, and only then calls run, so the press acts on the data set as the
 * typed text left it. setDataSource rewires the model signals that trigger updateButtons; with no
 * data source, or an inactive one, every button is disabled.
 */
#include "forms/DBNavigator.h"
#include "forms/DBGrid.h"
#include "forms/ErrorBox.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QToolButton>

DBNavigator::DBNavigator(QWidget *parent) : QWidget(parent)
{
    struct Look {
        const char *name, *glyph, *hint;
    };
    // Entry i becomes the button cast to Button(i), so this order must match the Button
    // enumeration.
    static const Look looks[buttonCount] = {
        {"nbFirst", "|\u25C0", "First"},    {"nbPrior", "\u25C0", "Prior"}, {"nbNext", "\u25B6", "Next"},
        {"nbLast", "\u25B6|", "Last"},      {"nbInsert", "+", "Insert"},    {"nbDelete", "\u2212", "Delete"},
        {"nbEdit", "\u25B2", "Edit"},       {"nbPost", "\u2713", "Post"},   {"nbCancel", "\u2717", "Cancel"},
        {"nbRefresh", "\u21BB", "Refresh"},
    };
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    for (int i = 0; i < buttonCount; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(looks[i].name));
        b->setText(QString::fromUtf8(looks[i].glyph));
        b->setToolTip(QString::fromLatin1(looks[i].hint));
        b->setAutoRaise(true); // flat, no bevel
        // Without focus a press does not move the focus out of an open grid editor, which is why
        // click commits that editor itself.
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(b, &QToolButton::clicked, this, [this, i] { click(Button(i)); });
        lay->addWidget(b);
        buttons_[i] = b;
    }
    updateButtons();
}

void DBNavigator::setDataSource(db::DatasetModel *model)
{
    // Connections to the previous model are dropped first, so its signals no longer reach this
    // navigator.
    for (const auto &c : links_)
        disconnect(c);
    links_.clear();
    source_ = model;
    if (model) {
        links_ << connect(model, &QAbstractItemModel::modelReset, this, &DBNavigator::updateButtons);
        links_ << connect(model, &QAbstractItemModel::rowsInserted, this, &DBNavigator::updateButtons);
        links_ << connect(model, &QAbstractItemModel::rowsRemoved, this, &DBNavigator::updateButtons);
        links_ << connect(model, &db::DatasetModel::currentRowChanged, this, &DBNavigator::updateButtons);
        links_ << connect(model, &db::DatasetModel::stateChanged, this, &DBNavigator::updateButtons);
    }
    updateButtons();
}

void DBNavigator::updateButtons()
{
    using State = db::DatasetModel::State;
    const db::DatasetModel *m = source_;
    const bool active = m && m->isActive();
    const State st = active ? m->state() : State::Inactive;
    const bool editing = st == State::Edit || st == State::Insert;
    const bool modify = active && m->canModify();
    const int rows = active ? m->rowCount() : 0;
    const int cur = active ? m->currentRow() : -1;
    // Example: with 3 rows and row 2 current, notFirst is true and notLast is false (2 < 2 fails);
    // with no current row (-1), First and Prior are off while Next and Last stay on.
    const bool notFirst = active && rows > 0 && cur > 0;
    const bool notLast = active && rows > 0 && cur < rows - 1;

    buttons_[nbFirst]->setEnabled(notFirst);
    buttons_[nbPrior]->setEnabled(notFirst);
    buttons_[nbNext]->setEnabled(notLast);
    buttons_[nbLast]->setEnabled(notLast);
    buttons_[nbInsert]->setEnabled(modify);
    buttons_[nbDelete]->setEnabled(modify && rows > 0);
    buttons_[nbEdit]->setEnabled(modify && rows > 0 && !editing);
    buttons_[nbPost]->setEnabled(modify && editing);
    buttons_[nbCancel]->setEnabled(modify && editing);
    // Refresh is refused while a row is in Edit or Insert, so it cannot run over an unposted edit.
    buttons_[nbRefresh]->setEnabled(active && !editing);
}

void DBNavigator::click(Button b)
{
    // A click on a disabled button is dropped here.
    if (!buttons_[b]->isEnabled())
        return;
    forms::guarded([&] {
        // The buttons never take the focus, so a cell editor of this data set may still be open
        // with typed text: it goes with the press, as leaving the cell would, and the press then
        // acts on the data set as it has become.
        handOverOpenEditor();
        // Handing over the editor may put the row into edit or post it, so the button is checked
        // again before it acts.
        updateButtons();
        if (buttons_[b]->isEnabled())
            run(b);
    });
    // Runs after the guarded call as well, so the buttons show whatever state the action left.
    updateButtons();
}

void DBNavigator::handOverOpenEditor()
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        // Only the nearest grid around the focus is considered; a grid bound to another data set
        // is left as it is.
        if (auto *grid = qobject_cast<DBGrid *>(w)) {
            if (grid->dataSource() == source_)
                grid->commitEditor();
            return;
        }
    }
}

void DBNavigator::run(Button b)
{
    db::DatasetModel *m = source_;
    if (!m)
        return;
    switch (b) {
    case nbFirst:
        m->setCurrentRow(0);
        break;
    case nbPrior:
        // Prior and Next step from the model's current row, whose bounds updateButtons has already
        // checked.
        m->setCurrentRow(m->currentRow() - 1);
        break;
    case nbNext:
        m->setCurrentRow(m->currentRow() + 1);
        break;
    case nbLast:
        m->setCurrentRow(m->rowCount() - 1);
        break;
    case nbInsert:
        m->insert();
        break;
    case nbDelete:
        if (dbcontrols::confirmDelete(this))
            m->deleteCurrent();
        break;
    case nbEdit:
        m->edit();
        break;
    case nbPost:
        m->post();
        break;
    case nbCancel:
        m->cancel();
        break;
    case nbRefresh:
        m->refresh();
        break;
    }
}
