#pragma once
#include <QByteArray>
#include <memory>

namespace testsupport {

// A pretend MySQL server on 127.0.0.1 that speaks just enough of the protocol to see what a
// client hands over. It serves one client at a time on a thread of its own, so a client that
// blocks the test's thread still gets its answers. Everything a client sends is recorded.
class FakeMysqlServer {
public:
    enum class Behaviour {
        Silent,           // accepts and never says a word (until the object goes, or holdMs passed)
        AskClearPassword, // greets, then asks the client to switch to the clear-text password method
        OfferTls,         // greets with TLS on offer, then reads what the client sends first
    };
    // port 0: any free port. A fixed port that is taken leaves the server not listening.
    explicit FakeMysqlServer(Behaviour b, int holdMs = 60000, int port = 0);
    ~FakeMysqlServer();
    FakeMysqlServer(const FakeMysqlServer &) = delete;
    FakeMysqlServer &operator=(const FakeMysqlServer &) = delete;

    bool isListening() const;
    int port() const;
    QByteArray received() const;    // every byte any client sent, in order
    QByteArray firstPacket() const; // payload of the first packet a client sent after the greeting
    int connections() const;        // how many clients came

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace testsupport
