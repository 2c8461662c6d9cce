#include "forms/uOpenCon.h"
#include "forms/DialogKeys.h"
#include "forms/ErrorBox.h"
#include "forms/GuardedConnect.h"
#include "forms/uConnect.h"
#include "platform/Protect.h"
#include "platform/Registry.h"
#include "ui_uOpenCon.h"
#include <QDateTime>

using platform::Registry;

namespace {

const QString kStoreKey = QStringLiteral("Software\\Merovia Lab\\Quenbrook");

QString valueName(const char *prefix, int slot)
{
    return QLatin1String(prefix) + QChar(u'0' + slot);
}

QString slotDigit(int slot)
{
    return QString(QChar(u'0' + slot));
}

// Opens the store for one handler. Lines its file holds that are left out are told to the user
// first, before anything is written, with the store closed meanwhile so that other instances need
// not wait for the answer.
bool openStore(Registry &reg)
{
    for (;;) {
        if (!reg.openKey(kStoreKey, true))
            return false;
        const QString leftOut = reg.takeDamageReport();
        if (leftOut.isEmpty())
            return true;
        reg.closeKey();
        forms::showMessage(leftOut);
    }
}

int readCounter(Registry &reg)
{
    return reg.valueExists(QStringLiteral("jmlConnection")) ? reg.readInteger(QStringLiteral("jmlConnection")) : 0;
}

// The date and the time of day to the minute, as "2026-12-14 14:30", in every locale: it fits the
// Last Login column, where a locale's date with its long time (and time zone) was cut off, and it
// reads the same whatever locale the program runs in.
QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

// The stored texts of one slot, as written (the password in its stored form).
struct StoredProfile {
    QString name, server, port, user, password, database;
    bool operator==(const StoredProfile &) const = default;
};

StoredProfile readStored(Registry &reg, int s)
{
    return {reg.valueExists(valueName("Nama", s)) ? reg.readString(valueName("Nama", s)) : QString(),
            reg.readString(valueName("Server", s)),
            reg.readString(valueName("Port", s)),
            reg.readString(valueName("User", s)),
            reg.readString(valueName("Database", s)),
            reg.readString(valueName("Table", s))};
}

// Writes the seven values of a profile saved in the profile dialog; the password goes in already
// protected. Callers gather them with the values that go with them into one change of the store.
void writeProfile(Registry &reg, int s, const TfrmConnect::Result &p, const QString &protectedPass)
{
    reg.writeString(valueName("Con", s), p.conName);
    reg.writeString(valueName("Nama", s), p.conName);
    reg.writeString(valueName("Server", s), p.conHost);
    reg.writeString(valueName("Port", s), p.conPort);
    reg.writeString(valueName("User", s), p.conUser);
    reg.writeString(valueName("Database", s), protectedPass);
    reg.writeString(valueName("Table", s), p.conDb);
}

} // namespace

TfrmOpenConnection::Result TfrmOpenConnection::ask(QWidget *parent)
{
    TfrmOpenConnection dlg(parent);
    dlg.exec();
    return dlg.result();
}

TfrmOpenConnection::TfrmOpenConnection(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmOpenConnection>())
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

void TfrmOpenConnection::refillList(Registry &reg)
{
    std::vector<int> listed;
    for (int s = 1; s <= 9; ++s)
        if (reg.valueExists(valueName("Con", s)))
            listed.push_back(s);
    const int row = ui->sg->row();
    ui->sg->setRowCount(std::max<int>(2, int(listed.size()) + 1));
    rowSlots_.assign(1, 0);
    ui->sg->setCell(0, 1, QString());
    ui->sg->setCell(1, 1, QString());
    if (!listed.empty())
        rowSlots_ = listed;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const int r = int(i) + 1;
        ui->sg->setCell(0, r, reg.readString(valueName("Nama", listed[i])));
        ui->sg->setCell(1, r, reg.readString(valueName("LastLogin", listed[i])));
    }
    ui->sg->setRow(row);
}

// The slot that the row lists, provided it still holds the profile shown there (another instance
// may have removed it meanwhile); 0 when there is none.
int TfrmOpenConnection::slotOfRow(Registry &reg, int row) const
{
    if (row < 1 || row > int(rowSlots_.size()))
        return 0;
    const int s = rowSlots_[row - 1];
    if (s == 0 || !reg.valueExists(valueName("Nama", s)))
        return 0;
    return reg.readString(valueName("Nama", s)) == ui->sg->cell(0, row) ? s : 0;
}

void TfrmOpenConnection::FormCreate()
{
    ui->sg->setRowCount(2);
    ui->sg->setCell(0, 0, QStringLiteral("Name"));
    ui->sg->setCell(1, 0, QStringLiteral("Last Login"));
    rowSlots_.assign(1, 0);
    ui->sg->setRow(1);

    Registry reg;
    if (!openStore(reg))
        return;
    copies_.LogConnection = reg.readString(QStringLiteral("LogConnection"));
    copies_.jmlConnection = readCounter(reg);
    copies_.AktifCon =
        reg.valueExists(QStringLiteral("AktifCon")) ? reg.readString(QStringLiteral("AktifCon")) : QStringLiteral("1");
    if (copies_.jmlConnection > 0)
        refillList(reg);
    int selected = 1;
    for (std::size_t i = 0; i < rowSlots_.size(); ++i)
        if (rowSlots_[i] != 0 && slotDigit(rowSlots_[i]) == copies_.AktifCon)
            selected = int(i) + 1;
    ui->sg->setRow(selected);
}

void TfrmOpenConnection::btOKClick()
{
    const int row = ui->sg->row();
    // Each answer starts afresh: nothing of an earlier press may pass for this one.
    result_ = Result();
    Result chosen;
    chosen.conName = ui->sg->cell(0, row);
    QString notRecorded;
    {
        Registry reg;
        // The counter is read afresh: another instance may have changed the store since the list was filled.
        if (openStore(reg) && (copies_.jmlConnection = readCounter(reg)) > 0) {
            if (const int s = slotOfRow(reg, row)) {
                chosen.conHost = reg.readString(valueName("Server", s));
                chosen.conPort = reg.readString(valueName("Port", s));
                chosen.conUser = reg.readString(valueName("User", s));
                chosen.conPass = platform::unprotectPassword(reg.readString(valueName("Database", s)));
                chosen.conDb = reg.readString(valueName("Table", s));
                chosen.openOK = true;
                // What was opened last, and when, is bookkeeping: a store that cannot take it (a full
                // disk) must not keep the user from connecting.
                try {
                    reg.beginChanges();
                    reg.writeString(QStringLiteral("AktifCon"), slotDigit(s));
                    reg.writeString(valueName("LastLogin", s), nowText());
                    reg.commitChanges();
                } catch (const platform::RegistryError &e) {
                    notRecorded = e.message();
                }
            }
        }
    }
    if (!notRecorded.isEmpty())
        forms::showMessage(notRecorded + QStringLiteral(".\n\nThe connection goes ahead; this login is not recorded."));
    result_ = chosen;
    accept();
}

void TfrmOpenConnection::btPropertisClick()
{
    const int row = ui->sg->row();
    int s = 0;
    StoredProfile before;
    {
        // Not kept open while the user edits: other instances must be able to use the store.
        Registry reg;
        if (!openStore(reg))
            return;
        s = slotOfRow(reg, row);
        if (s == 0)
            return;
        before = readStored(reg, s);
    }
    Tkoneksi k{ui->sg->cell(0, row), before.server, before.port, before.user, QString(), before.database};
    bool passwordUnreadable = false;
    try {
        k.password = platform::unprotectPassword(before.password);
    } catch (const platform::ProtectError &) {
        // Its key is not at hand (it may be in another session): the box stays empty, and the
        // stored password is kept unless the user types a new one.
        passwordUnreadable = true;
    }

    const TfrmConnect::Result saved = TfrmConnect::ask(this, k);
    if (!saved.connectOK)
        return;
    // Protected before anything is written, so a failure leaves the stored profile as it was.
    const QString protectedPass =
        passwordUnreadable && saved.conPass.isEmpty() ? before.password : platform::protectPassword(saved.conPass);
    bool replaced = false;
    {
        Registry reg;
        if (!openStore(reg))
            return;
        // Another instance may have removed this profile meanwhile and put another in its slot.
        replaced = readStored(reg, s) != before;
        if (!replaced) {
            reg.beginChanges();
            writeProfile(reg, s, saved, protectedPass);
            reg.commitChanges();
        }
    }
    if (replaced) {
        forms::showMessage(QStringLiteral("This profile was changed or removed in another window meanwhile. "
                                          "Nothing was saved."));
        return;
    }
    ui->sg->setCell(0, row, saved.conName);
}

void TfrmOpenConnection::btNewClick()
{
    const TfrmConnect::Result saved = TfrmConnect::ask(this);
    if (!saved.connectOK)
        return;
    // Protected before anything is written: a failure stores nothing of the profile.
    const QString protectedPass = platform::protectPassword(saved.conPass);

    bool full = false;
    {
        Registry reg;
        if (!openStore(reg))
            return;
        // Start from the store, not from this window's copies: another instance may have taken a slot
        // since, and taking it again would overwrite that profile.
        QString log = reg.readString(QStringLiteral("LogConnection"));
        const int counter = readCounter(reg) + 1;
        int s = 0;
        for (int i = 1; i <= 9 && s == 0; ++i)
            if (!log.contains(slotDigit(i)))
                s = i;
        full = s == 0;
        // The counter, the used slots and the profile reach the file together, or none of them:
        // never a slot taken whose values were not written.
        reg.beginChanges();
        reg.writeInteger(QStringLiteral("jmlConnection"), counter);
        if (!full) {
            log += slotDigit(s);
            reg.writeString(QStringLiteral("LogConnection"), log);
            writeProfile(reg, s, saved, protectedPass);
        }
        reg.commitChanges();

        copies_.LogConnection = reg.readString(QStringLiteral("LogConnection"));
        copies_.jmlConnection = readCounter(reg);
        if (!full && copies_.jmlConnection > 0)
            refillList(reg);
    } // closed before the message, so that other instances need not wait for the user
    if (full)
        forms::showMessage(QStringLiteral("Udah penuh !!"));
}

void TfrmOpenConnection::btRemoveClick()
{
    const int row = ui->sg->row();
    Registry reg;
    if (!openStore(reg))
        return;
    if (const int s = slotOfRow(reg, row)) {
        const int counter = readCounter(reg) - 1;
        QString log = reg.readString(QStringLiteral("LogConnection"));
        log.remove(slotDigit(s));
        // All of it reaches the file, or none: never a slot freed whose values stay, or the reverse.
        reg.beginChanges();
        reg.writeInteger(QStringLiteral("jmlConnection"), counter);
        reg.writeString(QStringLiteral("LogConnection"), log);
        for (const char *prefix : {"Con", "Nama", "Server", "Port", "User", "Database", "Table", "LastLogin"})
            if (reg.valueExists(valueName(prefix, s)))
                reg.deleteValue(valueName(prefix, s));
        reg.commitChanges();
        copies_.jmlConnection = counter;
        copies_.LogConnection = log;
        refillList(reg);
    }
    ui->sg->setRow(1);
}

void TfrmOpenConnection::btCancelClick()
{
    result_.openOK = false;
    reject();
}
