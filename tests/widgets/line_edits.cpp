// No single-line box of any window cuts what it holds: a QLineEdit keeps only 32,767 characters
// unless it is told otherwise, and a cut value would be handed on as if the user had typed it.
#include "forms/ErrorBox.h"
#include "forms/uAbout.h"
#include "forms/uAddDb.h"
#include "forms/uAddfield.h"
#include "forms/uAddtable.h"
#include "forms/uConnect.h"
#include "forms/uMain.h"
#include "forms/uOpenCon.h"
#include "forms/uProper.h"
#include "support/MainWindowFixture.h"
#include "support/Modal.h"
#include "support/Profiles.h"
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QtTest>
#include <functional>

namespace {

const int kLong = 100000; // well past QLineEdit's own limit

QString longText()
{
    QString s;
    s.reserve(kLong);
    while (s.size() < kLong)
        s += QStringLiteral("0123456789");
    return s;
}

using MakeWindow = std::function<std::unique_ptr<QWidget>()>;

} // namespace

Q_DECLARE_METATYPE(MakeWindow)

class LineEditsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempProfileStore> store;

private slots:
    void initTestCase()
    {
        store = std::make_unique<testsupport::TempProfileStore>();
        forms::setTerminateHandler([] { QFAIL("the error box was cancelled"); });
    }

    void cleanupTestCase() { store.reset(); }

    // Every box of every window, the edit fields of combo boxes included.
    void everyBoxHoldsALongText_data()
    {
        QTest::addColumn<MakeWindow>("make");
        QTest::addColumn<int>("boxes"); // how many single-line boxes the window has
        QTest::newRow("profile") << MakeWindow([] { return std::make_unique<TfrmConnect>(); }) << 6;
        QTest::newRow("new database") << MakeWindow([] { return std::make_unique<TfrmAddDb>(); }) << 1;
        QTest::newRow("field") << MakeWindow([] { return std::make_unique<TfrmAddField>(); }) << 6;
        QTest::newRow("new table") << MakeWindow([] { return std::make_unique<TfrmAddTable>(); }) << 3;
        QTest::newRow("saved connections") << MakeWindow([] { return std::make_unique<TfrmOpenConnection>(); }) << 0;
        QTest::newRow("main window") << MakeWindow([] { return std::make_unique<TfrmMain>(); }) << 0;
        QTest::newRow("table properties") << MakeWindow([] { return std::make_unique<TfrmProperties>(); }) << 0;
        QTest::newRow("about") << MakeWindow([] { return std::make_unique<TfrmAbout>(); }) << 0;
    }
    void everyBoxHoldsALongText()
    {
        QFETCH(MakeWindow, make);
        QFETCH(int, boxes);
        const std::unique_ptr<QWidget> w = make();
        const QList<QLineEdit *> edits = w->findChildren<QLineEdit *>();
        QCOMPARE(int(edits.size()), boxes);
        const QString text = longText();
        for (QLineEdit *e : edits) {
            e->setText(text);
            QVERIFY2(e->text() == text, qPrintable(e->objectName() + QStringLiteral(" in ") +
                                                   (e->parentWidget() ? e->parentWidget()->objectName() : QString())));
        }
    }

    // The name prompts (Rename of a table or a column) hand back what was typed, whole.
    void promptHandsBackALongText()
    {
        const QString text = longText();
        testsupport::whenModal([text](QWidget *m) {
            auto *d = qobject_cast<QInputDialog *>(m);
            QVERIFY(d);
            QLineEdit *e = d->findChild<QLineEdit *>();
            QVERIFY(e);
            e->selectAll();
            e->insert(text);
            d->accept();
        });
        QString value;
        QVERIFY(forms::inputQuery(QStringLiteral("Field name"), QStringLiteral("New Field"), value));
        QCOMPARE(value.size(), text.size());
        QCOMPARE(value, text);
    }
};

QTEST_MAIN(LineEditsTest)
#include "line_edits.moc"
