#pragma once
#include <memory>

namespace testsupport {

// A forwarder on 127.0.0.1 to a MySQL server on the same machine that counts the round trips its
// clients cost: how often a client starts a command again after the server has answered. A batch
// of pipelined statements is one round trip however many statements it carries; the login and
// the parting COM_QUIT are not counted. Serves each client on a thread of its own, so a client
// that blocks the test's thread is still served. The packets must be plain (no TLS).
class CountingProxy {
public:
    explicit CountingProxy(int targetPort);
    ~CountingProxy();
    CountingProxy(const CountingProxy &) = delete;
    CountingProxy &operator=(const CountingProxy &) = delete;

    int port() const;
    // Round trips and commands of every client so far. A client's count is complete once it has
    // read the server's answer to its last command.
    long roundTrips() const;
    long commands() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace testsupport
