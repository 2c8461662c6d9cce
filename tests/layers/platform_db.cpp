// A platform/ file that reaches across into db/.
#include "db/Quote.h"
