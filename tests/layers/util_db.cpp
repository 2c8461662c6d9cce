// A util/ file that reaches up into db/.
#include "db/Quote.h"
