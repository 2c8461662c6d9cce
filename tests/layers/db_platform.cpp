// A db/ file that reaches across into platform/.
#include "platform/Registry.h"
