// A unit test that wants a window.
#include "forms/uAddtable.h"
