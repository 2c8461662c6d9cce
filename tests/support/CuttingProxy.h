#pragma once
#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <memory>

namespace testsupport {

// A forwarder on 127.0.0.1 in front of a MySQL server that loses the answer to one statement, as a
// network failing at the worst moment would. Once armed with cutAfter(start), the next statement
// whose text begins with `start` (ASCII letter case ignored), sent as a query or run as a prepared
// statement, reaches the server; the proxy waits for the server's answer, throws it away and cuts
// both sides of that connection. Everything else passes unchanged, connections made afterwards
// included. It reads the protocol's packets, so the connection must use neither TLS nor
// compression (the sandbox servers offer no TLS). Each connection is served on a thread of its
// own, so a client that blocks the test's thread still gets its answers.
class CuttingProxy {
public:
    CuttingProxy(const QString &host, int port); // fails the test process when it cannot listen
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy &) = delete;
    CuttingProxy &operator=(const CuttingProxy &) = delete;

    int port() const;
    void cutAfter(const QByteArray &statementStart); // one cut per call
    bool hasCut() const;                             // the armed statement went out and was cut off
    int connections() const;                         // clients accepted so far

    // The statements clients ran through the proxy, in order: the text of each query and of each
    // execution of a prepared statement (an execution counts once per run).
    QByteArrayList statements() const;
    int count(const QByteArray &statementStart) const; // how many of them begin with it

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace testsupport
