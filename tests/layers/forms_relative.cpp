// A forms/ file that reaches into the tests by a path relative to itself.
#include "../support/Sandbox.h"
