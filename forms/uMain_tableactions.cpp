#include "forms/uMain.h"
#include "ui_uMain.h"

void TfrmMain::pmtAddClick() {}
void TfrmMain::pmtRemoveClick() {}
void TfrmMain::pmtRenameClick() {}
void TfrmMain::pmtCopyClick() {}
void TfrmMain::pmtPasteClick() {}
void TfrmMain::pmtCheckClick() {}
void TfrmMain::pmtAnalyzeClick() {}
void TfrmMain::pmtRepairClick() {}
void TfrmMain::pmtOptimizeClick() {}
void TfrmMain::pmtPropertiesClick() {}
