/*
 * Shows the saved connection profiles from a platform::ProfileStore in a two-column grid (name and
 * last login), with row 0 as the header and data row N standing for the store's rowSlots index
 * N-1. Every handler passes the selected row together with its shown name, so the store can check
 * that the slot still holds that profile before acting. The grid is redrawn by showList whenever
 * the store has refilled its list. The constructor runs FormCreate, so the grid is filled before
 * ask calls exec, and OK leaves the chosen profile in result_.
 */
#include "forms/uOpenCon.h"
#include "forms/DialogKeys.h"
#include "forms/ErrorBox.h"
#include "forms/GuardedConnect.h"
#include "forms/uConnect.h"
#include "ui_uOpenCon.h"

using platform::ProfileStore;
using platform::Tkoneksi;

namespace {

Tkoneksi profileOf(const TfrmConnect::Result &saved)
{
    return {saved.conName, saved.conHost, saved.conPort, saved.conUser, saved.conPass, saved.conDb};
}

} // namespace

TfrmOpenConnection::Result TfrmOpenConnection::ask(QWidget *parent)
{
    TfrmOpenConnection dlg(parent);
    dlg.exec();
    return dlg.result();
}

TfrmOpenConnection::TfrmOpenConnection(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmOpenConnection>()),
      store_([](const QString &notice) { forms::showMessage(notice); })
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(266, 247);
    ui->sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->sg->setColCount(2);
    ui->sg->setColumnWidth(0, 115);
    ui->sg->setColumnWidth(1, 115);
    forms::connectGuarded(ui->btNew, &QPushButton::clicked, this, &TfrmOpenConnection::btNewClick);
    forms::connectGuarded(ui->btRemove, &QPushButton::clicked, this, &TfrmOpenConnection::btRemoveClick);
    forms::connectGuarded(ui->btPropertis, &QPushButton::clicked, this, &TfrmOpenConnection::btPropertisClick);
    forms::connectGuarded(ui->btOK, &QPushButton::clicked, this, &TfrmOpenConnection::btOKClick);
    forms::connectGuarded(ui->btCancel, &QPushButton::clicked, this, &TfrmOpenConnection::btCancelClick);
    ignoreEscape(this); // only OK and Cancel answer the dialog
    ui->sg->setFocus();
    forms::guarded([this] { FormCreate(); });
}

TfrmOpenConnection::~TfrmOpenConnection() = default;

void TfrmOpenConnection::showList()
{
    const std::vector<ProfileStore::ListedProfile> &listed = store_.listed();
    const int row = ui->sg->row();
    // One header row plus at least one data row, so an empty store still leaves a blank row 1;
    // three profiles give four rows.
    ui->sg->setRowCount(std::max<int>(2, int(listed.size()) + 1));
    // Row 1 is blanked first, so that with no profiles it shows nothing left over from before.
    ui->sg->setCell(0, 1, QString());
    ui->sg->setCell(1, 1, QString());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        ui->sg->setCell(0, int(i) + 1, listed[i].name);
        ui->sg->setCell(1, int(i) + 1, listed[i].lastLogin);
    }
    // The selection made before the resize is put back.
    ui->sg->setRow(row);
}

void TfrmOpenConnection::FormCreate()
{
    ui->sg->setRowCount(2);
    ui->sg->setCell(0, 0, QStringLiteral("Name"));
    ui->sg->setCell(1, 0, QStringLiteral("Last Login"));
    ui->sg->setRow(1);
    // load returns false when the store does not open or its counter is zero or less; the grid
    // then keeps its single blank row.
    if (store_.load())
        showList();
    // The row whose slot matches the stored active slot, or row 1 when none matches.
    ui->sg->setRow(store_.activeRow());
}

void TfrmOpenConnection::btOKClick()
{
    const int row = ui->sg->row();
    // Each answer starts afresh: nothing of an earlier press may pass for this one.
    result_ = Result();
    Result chosen;
    chosen.conName = ui->sg->cell(0, row);
    QString notRecorded;
    // When the row no longer holds that name, openOK stays false, yet the dialog still closes with
    // accept.
    if (const std::optional<Tkoneksi> p = store_.openProfile(row, chosen.conName, &notRecorded)) {
        chosen.conHost = p->server;
        chosen.conPort = p->port;
        chosen.conUser = p->user;
        chosen.conPass = p->password;
        chosen.conDb = p->database;
        chosen.openOK = true;
    }
    // notRecorded is filled only when writing the active slot or the login time failed; the
    // profile was still read.
    if (!notRecorded.isEmpty())
        forms::showMessage(notRecorded + QStringLiteral(".\n\nThe connection goes ahead; this login is not recorded."));
    result_ = chosen;
    accept();
}

void TfrmOpenConnection::btPropertisClick()
{
    const int row = ui->sg->row();
    // The edit keeps the stored values as read, so saveEdit can refuse if another window changed
    // the slot meanwhile.
    const std::optional<ProfileStore::Edit> edit = store_.readForEdit(row, ui->sg->cell(0, row));
    if (!edit)
        return;
    const TfrmConnect::Result saved = TfrmConnect::ask(this, edit->profile);
    if (!saved.connectOK)
        return;
    switch (store_.saveEdit(*edit, profileOf(saved))) {
    case ProfileStore::SaveResult::NotOpened:
        return;
    case ProfileStore::SaveResult::ChangedMeanwhile:
        forms::showMessage(QStringLiteral("This profile was changed or removed in another window meanwhile. "
                                          "Nothing was saved."));
        return;
    case ProfileStore::SaveResult::Saved:
        // Only the name cell is updated; the list is not read again.
        ui->sg->setCell(0, row, saved.conName);
        return;
    }
}

void TfrmOpenConnection::btNewClick()
{
    const TfrmConnect::Result saved = TfrmConnect::ask(this);
    if (!saved.connectOK)
        return;
    const ProfileStore::AddResult added = store_.addProfile(profileOf(saved));
    // refilled is set only when a free slot took the profile and the counter stays above zero.
    if (added.refilled)
        showList();
    // full means all nine slots were taken, so the profile was not stored.
    if (added.full)
        forms::showMessage(QStringLiteral("Udah penuh !!"));
}

void TfrmOpenConnection::btRemoveClick()
{
    const int row = ui->sg->row();
    switch (store_.removeProfile(row, ui->sg->cell(0, row))) {
    case ProfileStore::RemoveResult::NotOpened:
        return;
    case ProfileStore::RemoveResult::Removed:
        showList();
        break;
    case ProfileStore::RemoveResult::NotFound:
        break;
    }
    // Both Removed and NotFound move the selection to row 1; NotOpened leaves it where it was.
    ui->sg->setRow(1);
}

void TfrmOpenConnection::btCancelClick()
{
    // Only openOK is cleared; the other texts may still hold an earlier answer and count only when
    // openOK is set.
    result_.openOK = false;
    reject();
}
