#include "forms/uMain.h"
#include "ui_uMain.h"

void TfrmMain::mu33HomepageClick() {}
void TfrmMain::mu32DonationClick() {}
void TfrmMain::mu31AboutClick() {}
