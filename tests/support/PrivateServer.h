#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace testsupport {

// A sandbox server of the test's own, for tests that stop and start the server: the shared test
// server must never go away under the tests that run against it in parallel. Started with
// scripts/sandbox (found through VT_SOURCE_DIR or the source tree the build was made from), removed
// with its data when the object goes.
class PrivateServer {
public:
    PrivateServer(); // fails the test process with a clear message when the server cannot start
    ~PrivateServer();
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    QString host() const { return host_; }
    int port() const { return port_; }
    QString user() const { return user_; }
    QString password() const { return password_; }

    // Stops the server process and waits until it is gone; its data folder and port stay.
    void stop();
    // Starts it again on the same data and port and waits until it accepts the test account;
    // extraArguments are added to the server's command line for this start.
    void start(const QStringList &extraArguments = {});
    bool isRunning() const;
    // Freezes the server process where it stands (SIGSTOP): it keeps its port and connections but
    // answers nothing, as a stalled machine would, until resume() (SIGCONT).
    void pause();
    void resume();

    // Runs statements as the test account on a connection of its own (the server must be up).
    void exec(const QStringList &statements);

    // A forwarder on 127.0.0.1 in front of the server. The first time a client sends bytes that
    // contain `marker`, the server is stopped before those bytes reach it; everything else passes
    // unchanged. Returns the port to connect to. One tripwire per server.
    int tripwirePort(const QByteArray &marker);
    // True once the marker was seen and the server has finished stopping. Clients may notice the
    // server's going (it drops their connections) before it has finished: wait for this.
    bool tripped() const;

    struct Tripwire;

private:
    QString dir_, host_, user_, password_;
    int port_ = 0;
    qint64 pid_ = 0;
    bool paused_ = false;
    QStringList command_; // the server's command line, to start it again
    std::unique_ptr<Tripwire> tripwire_;
};

// The folder of the source tree (holding scripts/), or an empty text when it cannot be found.
QString sourceRoot();

} // namespace testsupport
