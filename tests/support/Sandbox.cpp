/*
 * Reads the sandbox server's connection settings from the environment and stops the test program
 * at once when host, port or user is missing, so server tests cannot run without a server.
 */
#include "Sandbox.h"
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace testsupport {

SandboxSettings sandbox()
{
    SandboxSettings s;
    s.host = qEnvironmentVariable("VT_TEST_HOST");
    s.port = qEnvironmentVariableIntValue("VT_TEST_PORT");
    s.user = qEnvironmentVariable("VT_TEST_USER");
    s.password = qEnvironmentVariable("VT_TEST_PASSWORD");
    s.rootPassword = qEnvironmentVariable("VT_TEST_ROOT_PASSWORD");
    // A port that is unset or not a number reads as 0 and fails this check; the two passwords may
    // stay empty.
    if (s.host.isEmpty() || s.port == 0 || s.user.isEmpty()) {
        std::fprintf(stderr, "The sandbox server settings are missing (VT_TEST_HOST, VT_TEST_PORT, VT_TEST_USER, "
                             "VT_TEST_PASSWORD): run the tests through scripts/test.\n");
        std::abort();
    }
    return s;
}

} // namespace testsupport
