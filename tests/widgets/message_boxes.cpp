// Every box the program shows renders its text as plain text: a server message or a name that
// looks like markup is shown as typed, line breaks included.
#include "forms/DBGrid.h"
#include "forms/ErrorBox.h"
#include "forms/uMain.h"
#include "support/Modal.h"
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <functional>

using namespace testsupport;

namespace {

const QString markup = QStringLiteral("Table 'shop.<b>zz' doesn't exist\nsecond line <i>x</i> &amp;");

struct Seen {
    bool shown = false;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
};

// Shows a box through `show`, reads its message label, and closes it with its first button.
Seen seenIn(const std::function<void()> &show)
{
    auto seen = std::make_shared<Seen>();
    whenModal([seen](QWidget *m) {
        auto *box = qobject_cast<QMessageBox *>(m);
        if (box) {
            if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
                seen->shown = true;
                seen->text = label->text();
                seen->format = label->textFormat();
            }
            box->defaultButton() ? box->defaultButton()->click() : box->buttons().first()->click();
        } else {
            m->close();
        }
    });
    show();
    return *seen;
}

} // namespace

Q_DECLARE_METATYPE(std::function<void()>)

class MessageBoxesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The error box's Cancel would end the program; here it is only recorded.
        forms::setTerminateHandler([] {});
    }

    void textShownAsPlainText_data()
    {
        QTest::addColumn<std::function<void()>>("show");
        QTest::addColumn<QString>("expected");
        QTest::newRow("error box") << std::function<void()>([] { forms::showErrorBox(markup); })
                                   << forms::errorBoxText(markup);
        QTest::newRow("guarded handler") << std::function<void()>([] {
            forms::guarded([] { throw std::runtime_error(markup.toStdString()); });
        }) << forms::errorBoxText(markup);
        QTest::newRow("message") << std::function<void()>([] { forms::showMessage(markup); }) << markup;
        QTest::newRow("message with caption")
            << std::function<void()>([] { forms::showMessageCaption(markup, QStringLiteral("Table : x")); })
            << markup;
        QTest::newRow("yes or no") << std::function<void()>([] { forms::askYesNo(markup, QStringLiteral("Q")); })
                                   << markup;
        QTest::newRow("delete record") << std::function<void()>([] { dbcontrols::confirmDelete(nullptr); })
                                       << QStringLiteral("Delete record?");
    }

    void textShownAsPlainText()
    {
        QFETCH(std::function<void()>, show);
        QFETCH(QString, expected);
        const Seen seen = seenIn(show);
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, expected);
        QCOMPARE(seen.format, Qt::PlainText);
    }

    // The status bar names the current table, which may be called anything.
    void statusPanelsShowPlainText()
    {
        TfrmMain w;
        w.show();
        const QString name = QStringLiteral("Table : <b>zz</b>");
        for (int i = 0; i < 3; ++i) {
            w.setStatusPanel(i, name);
            auto *label = w.findChild<QLabel *>(QStringLiteral("sbPanel%1").arg(i));
            QVERIFY(label);
            QCOMPARE(label->textFormat(), Qt::PlainText);
            // Rendered as typed: as wide as the tags themselves, not a shorter bold "zz".
            QVERIFY(label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(name));
        }
    }
};

QTEST_MAIN(MessageBoxesTest)
#include "message_boxes.moc"
