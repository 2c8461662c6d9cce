#include "forms/uMain.h"
#include "ui_uMain.h"

void TfrmMain::pmdNewClick() {}
void TfrmMain::MenuItem10Click() {}
void TfrmMain::pmfNewClick() {}
void TfrmMain::pmfPropertiesClick() {}
void TfrmMain::pmfRemoveClick() {}
void TfrmMain::pmfRenameClick() {}
