// The SQL editor page (editor, result grid, memo) and the memos of both data grids.
#include "forms/EditorFont.h"
#include "forms/ErrorBox.h"
#include "forms/GuardedConnect.h"
#include "forms/uMain.h"
#include "ui_uMain.h"
#include "util/TextHelpers.h"
#include <QShortcut>
#include <Qsci/qsciscintilla.h>
#include <algorithm>

namespace {

// The four MySQL types that get the memo; the whole type text must match, so "varchar(10)",
// "text character set ..." or the blob types do not count.
bool isTextType(const QString &type)
{
    const QString t = UpperAscii(type);
    return t == QLatin1String("TEXT") || t == QLatin1String("MEDIUMTEXT") || t == QLatin1String("LONGTEXT") ||
           t == QLatin1String("TINYTEXT");
}

// The editor's whole text as the commands send it: every line, the last one too, ended by CR LF.
QString editorText(const QsciScintilla *ed, int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i) {
        QString line = ed->text(i);
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

// The first word decides between opening and executing: only a blank ends it, and a text that
// starts with a blank or has none has no first word.
QString firstWord(const QString &text)
{
    const int i = text.indexOf(QLatin1Char(' '));
    return i < 0 ? QString() : UpperAscii(text.left(i));
}

struct MemoMember {
    DBMemo *memo;
    db::DatasetModel *source;
    int shownHeight;
    bool detachOnOther; // a cell click detaches; a key release only collapses
};

} // namespace

void TfrmMain::setupSqlEditor()
{
    QsciScintilla *ed = ui->sqlEditor;
    ed->setUtf8(true);
    ed->setLexer(nullptr); // plain text: no highlighter
    const QFont font = editorFont(ed, QStringLiteral("courier"), 13);
    ed->setFont(font);
    ed->setMarginsFont(font);

    // Gutter: line numbers (two digits wide to start with, wider once the text needs it),
    // a marker column and a folding column of 14 pixels.
    ed->setMarginType(0, QsciScintilla::NumberMargin);
    ed->setMarginLineNumbers(0, true);
    ed->setMarginWidth(0, QStringLiteral("00"));
    ed->setMarginType(1, QsciScintilla::SymbolMargin);
    ed->setMarginWidth(1, 18);
    ed->setFolding(QsciScintilla::PlainFoldStyle, 2);
    ed->setMarginWidth(2, 14);
    forms::connectGuarded(ed, &QsciScintilla::linesChanged, this, [ed] {
        const int digits = std::max(2, int(QString::number(ed->lines()).size()));
        ed->setMarginWidth(0, QString(digits, QLatin1Char('0')));
    });
    ed->clear();

    // The editor keeps its height when the window grows; the result grid takes the rest.
    ui->Splitter2->setStretchFactor(0, 0);
    ui->Splitter2->setStretchFactor(1, 1);
    ui->Splitter2->setSizes({102, 300});

    ui->DBMemo2->setDataSource(nullptr);
    ui->DBMemo2->setDataField(QString());

    // "&Open SQL" is hidden, and a hidden action is disabled in Qt, so its F9 never fires. A
    // window-wide shortcut takes the key instead, for as long as the action cannot take it itself
    // (two live shortcuts on one key would make both ambiguous). The handler checks the state.
    auto *f9 = new QShortcut(QKeySequence(Qt::Key_F9), this);
    f9->setObjectName(QStringLiteral("scOpenSql"));
    f9->setContext(Qt::WindowShortcut);
    forms::connectGuarded(f9, &QShortcut::activated, this, &TfrmMain::mu22openClick);
    auto follow = [this, f9] { f9->setEnabled(!ui->mu22open->isEnabled()); };
    connect(ui->mu22open, &QAction::changed, this, follow);
    follow();
    // Ctrl+F9 stays on "&Run SQL     ": the action is visible and enabled, its menu bar is part of the
    // window, and the editor binds neither key, so the window's shortcut map sees it first.
    ui->mu21Run->setShortcutContext(Qt::WindowShortcut);
}

void TfrmMain::mu21RunClick()
{
    if (!postDataEdit())
        return;
    if (!isConnected)
        return;
    const int n = ui->sqlEditor->lines();
    const QString text = editorText(ui->sqlEditor, n);
    if (n >= 2) {
        zpc.setScript(text);
        zpc.setConnection(&zc);
        zpc.execute();
        forms::showMessage(QStringLiteral("Done !"));
        return;
    }
    qrEditor.close();
    ui->DBMemo2->setDataSource(nullptr);
    qrEditor.setSql(text);
    const QString w = firstWord(text);
    if (w == QLatin1String("SELECT") || w == QLatin1String("SHOW")) {
        qrEditor.open();
    } else {
        qrEditor.execSql();
        forms::showMessage(QStringLiteral("Done !"));
    }
}

void TfrmMain::mu22openClick()
{
    if (!postDataEdit())
        return;
    if (!isConnected)
        return;
    qrEditor.close();
    ui->DBMemo2->setDataSource(nullptr);
    qrEditor.setSql(editorText(ui->sqlEditor, ui->sqlEditor->lines()));
    qrEditor.open();
}

// The import and export items are always disabled; these never run.
void TfrmMain::mu23ImportClick() {}
void TfrmMain::mu24ExportClick() {}

namespace {

// The memo rule shared by both grids. field is the 0-based data set column of the grid column
// (not its place on screen), -1 when there is none. The type comes from the object grid's
// column list of the selected table, by position.
void memoRule(TfrmMain *w, const MemoMember &m, int field)
{
    if (w->nodeLevel != 2)
        return;
    db::DatasetModel *src = m.source;
    if (!src || field < 0 || field >= src->fieldCount())
        return;
    const int n = field + 1;
    const QString name = src->fieldName(field);
    const StringGrid *grid = w->ui->sgObject;
    if (grid->colCount() < 2 || n >= grid->rowCount())
        return;
    const QString t = grid->cell(1, n);
    if (isTextType(t)) {
        m.memo->setMemoHeight(m.shownHeight);
        m.memo->setDataField(name);
        m.memo->setDataSource(src);
    } else if (m.detachOnOther) {
        m.memo->setDataSource(nullptr);
        m.memo->setMemoHeight(0);
    } else {
        m.memo->setMemoHeight(0);
    }
    w->setStatusPanel(2, name + QLatin1String(": ") + t);
}

} // namespace

void TfrmMain::DBGrid1CellClick(int field)
{
    memoRule(this, {ui->DBMemo1, dsData, 55, true}, field);
}
void TfrmMain::DBGrid1KeyUp()
{
    memoRule(this, {ui->DBMemo1, dsData, 55, false}, ui->DBGrid1->currentField());
}
void TfrmMain::DBGrid2CellClick(int field)
{
    memoRule(this, {ui->DBMemo2, dsEditor, 60, true}, field);
}
void TfrmMain::DBGrid2KeyUp()
{
    memoRule(this, {ui->DBMemo2, dsEditor, 60, false}, ui->DBGrid2->currentField());
}
