/*
 * Shows a given text in a QScintilla editor as plain, unwrapped text, with a line-number margin.
 * setSource replaces the whole text, and Close shuts the dialog.
 */
#include "forms/uProper.h"
#include "forms/EditorFont.h"
#include "forms/GuardedConnect.h"
#include "ui_uProper.h"
#include <Qsci/qsciscintilla.h>

TfrmProperties::TfrmProperties(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmProperties>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(368, 374);
    // Shown where it was designed, not centred over the main window.
    move(192, 114);
    ui->Notebook1->setCurrentIndex(0);

    QsciScintilla *ed = ui->mmsource;
    const QFont f = editorFont(ed, QStringLiteral("courier"), 16);
    ed->setFont(f);
    ed->setLexer(nullptr); // plain text: no highlighting
    ed->setMarginType(0, QsciScintilla::NumberMargin);
    ed->setMarginsFont(f);
    // The width of "0000", enough room for four-digit line numbers.
    ed->setMarginWidth(0, QStringLiteral("0000"));
    ed->setMarginLineNumbers(0, true);
    // A width of zero hides the second margin.
    ed->setMarginWidth(1, 0);
    ed->setWrapMode(QsciScintilla::WrapNone);

    forms::connectGuarded(ui->btClose, &QPushButton::clicked, this, &TfrmProperties::btCloseClick);
}

TfrmProperties::~TfrmProperties() = default;

void TfrmProperties::setSource(const QString &text)
{
    ui->mmsource->setText(text);
}

void TfrmProperties::btCloseClick()
{
    close();
}
