#include "forms/uMain.h"
#include "ui_uMain.h"

void TfrmMain::tvChange() {}
void TfrmMain::refreshData(int) {}
void TfrmMain::listDatabases() {}
bool TfrmMain::sgObjectSelectCell(int col, int) { return col == 0; }
void TfrmMain::sgObjectClick() {}
void TfrmMain::pmDBPopup() {}
void TfrmMain::pmTabelPopup() {}
void TfrmMain::pmFieldPopup() {}
QTreeWidgetItem *TfrmMain::rootNode() const { return nullptr; }
QTreeWidgetItem *TfrmMain::childByText(QTreeWidgetItem *, const QString &) { return nullptr; }
QTreeWidgetItem *TfrmMain::databaseNode(const QString &) const { return nullptr; }
QTreeWidgetItem *TfrmMain::tableNode(const QString &, const QString &) const { return nullptr; }
int TfrmMain::nodeLevelOf(QTreeWidgetItem *) { return 0; }
