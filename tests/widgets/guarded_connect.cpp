// Handlers wired with connectGuarded: what they receive, and an exception that leaves one.
#include "forms/GuardedConnect.h"
#include "support/Modal.h"
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <stdexcept>

using namespace testsupport;

class Handlers : public QObject {
    Q_OBJECT
public:
    int clicks = 0;
    int lastValue = -1;
    void click() { ++clicks; }
    void valueChanged(int v) { lastValue = v; }
    void fail() { throw std::runtime_error("Handler failed"); }
};

class TestGuardedConnect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        forms::setTerminateHandler([] { QFAIL("the error box was cancelled"); });
    }

    // A handler takes none or the first of the signal's arguments, as a member or a functor.
    void handlersReceiveTheSignal()
    {
        Handlers h;
        QPushButton button;
        QSpinBox spin;
        forms::connectGuarded(&button, &QPushButton::clicked, &h, &Handlers::click);
        forms::connectGuarded(&spin, &QSpinBox::valueChanged, &h, &Handlers::valueChanged);
        QString seen;
        forms::connectGuarded(&spin, &QSpinBox::textChanged, &h, [&](const QString &t) { seen = t; });
        button.click();
        spin.setValue(7);
        QCOMPARE(h.clicks, 1);
        QCOMPARE(h.lastValue, 7);
        QCOMPARE(seen, QString("7"));
    }

    // The exception ends only the handler: it is shown in the error box and the sender goes on.
    void anExceptionShowsTheErrorBox_data()
    {
        QTest::addColumn<bool>("functor");
        QTest::newRow("member") << false;
        QTest::newRow("functor") << true;
    }
    void anExceptionShowsTheErrorBox()
    {
        QFETCH(bool, functor);
        Handlers h;
        QPushButton button;
        if (functor)
            forms::connectGuarded(&button, &QPushButton::clicked, &h,
                                  [] { throw std::runtime_error("Handler failed"); });
        else
            forms::connectGuarded(&button, &QPushButton::clicked, &h, &Handlers::fail);
        forms::connectGuarded(&button, &QPushButton::clicked, &h, &Handlers::click);
        BoxSeen seen;
        answerMessageBox(QStringLiteral("OK"), &seen);
        button.click();
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, forms::errorBoxText(QStringLiteral("Handler failed")));
        QCOMPARE(h.clicks, 1); // the next handler of the same signal still ran
    }

    // A handler does not outlive its receiver.
    void theConnectionEndsWithTheReceiver()
    {
        QPushButton button;
        auto h = std::make_unique<Handlers>();
        forms::connectGuarded(&button, &QPushButton::clicked, h.get(), &Handlers::click);
        h.reset();
        button.click(); // would call into a deleted object
    }
};

QTEST_MAIN(TestGuardedConnect)
#include "guarded_connect.moc"
