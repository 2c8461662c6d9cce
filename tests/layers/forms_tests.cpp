// A forms/ file that reaches into the tests.
#include "tests/support/Sandbox.h"
