// What a forms/ file may include.
#include "db/Quote.h"
#include "forms/ErrorBox.h"
#include "platform/Registry.h"
#include "util/TextHelpers.h"
#include <QWidget>
#include <QtWidgets/QLabel>
