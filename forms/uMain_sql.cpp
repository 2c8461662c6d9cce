#include "forms/uMain.h"
#include "ui_uMain.h"

void TfrmMain::setupSqlEditor() {}
void TfrmMain::mu21RunClick() {}
void TfrmMain::mu22openClick() {}
void TfrmMain::mu23ImportClick() {}
void TfrmMain::mu24ExportClick() {}
void TfrmMain::DBGrid1CellClick(int) {}
void TfrmMain::DBGrid1KeyUp() {}
void TfrmMain::DBGrid2CellClick(int) {}
void TfrmMain::DBGrid2KeyUp() {}
