#pragma once
#include <QString>

// Windows folder locations and the Windows family as the registry tells them. A field that the
// lookup does not find stays empty.
struct TInfoEnv {
    QString windowsDir;
    QString systemDir;
    QString commonFilesDir;
    QString programFilesDir; // the only field the program itself uses (to find the browser)
    QString desktopDir;
    QString programsDir;
    QString tempDir;
    QString osFamily; // "98", "NT" or empty
};

// Reads the four registry keys (only reads). A key that does not open or a missing value leaves
// its fields empty; a value that holds no text raises platform::RegistryError.
TInfoEnv GetInfoEnv();
