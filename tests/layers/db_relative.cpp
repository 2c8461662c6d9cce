// A db/ file that reaches platform/ by a path relative to itself.
#include "../../platform/Registry.h"
