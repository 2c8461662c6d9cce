// What a db/ file may include.
#include "db/Quote.h"
#include "util/TextHelpers.h"
#include <QString>
