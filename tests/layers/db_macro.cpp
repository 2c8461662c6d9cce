// A db/ file that names its header through a macro, whose path the check cannot see.
#define VT_PROBE_HEADER "db/Quote.h"
#include VT_PROBE_HEADER
