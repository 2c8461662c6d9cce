#pragma once
#include <QString>

namespace testsupport {

// Settings of the sandbox server that scripts/test started (VT_TEST_HOST, VT_TEST_PORT,
// VT_TEST_USER, VT_TEST_PASSWORD). Missing settings fail the test with a clear message:
// server tests never skip silently.
struct SandboxSettings {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString rootPassword;
};
SandboxSettings sandbox();

} // namespace testsupport
