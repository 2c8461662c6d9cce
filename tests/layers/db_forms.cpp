// A db/ file that reaches up into the windows.
#include "forms/ErrorBox.h"
