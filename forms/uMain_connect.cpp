#include "forms/uMain.h"
#include "ui_uMain.h"

void TfrmMain::mu11ConnectClick() {}
void TfrmMain::mu12DisconnectClick() {}
