#pragma once

class QDialog;

// Escape closes a Qt dialog by rejecting it, which skips the dialog's own Cancel handler. Dialogs
// whose buttons do not include one that answers Escape keep it from closing them.
void ignoreEscape(QDialog *dialog);
