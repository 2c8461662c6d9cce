#include "Modal.h"
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <memory>

namespace testsupport {

void whenModal(std::function<void(QWidget *)> act, int timeoutMs)
{
    auto waited = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, waited, timeoutMs, poll]() {
        QWidget *m = QApplication::activeModalWidget();
        if (m && m->isVisible()) {
            act(m);
            *poll = nullptr; // break the cycle
            return;
        }
        *waited += 10;
        if (*waited > timeoutMs) {
            qWarning("whenModal: no modal window appeared");
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(10, [poll] { if (*poll) (*poll)(); });
    };
    QTimer::singleShot(0, [poll] { if (*poll) (*poll)(); });
}

void answerMessageBox(const QString &buttonText, BoxSeen *seen)
{
    whenModal([buttonText, seen](QWidget *m) {
        auto *box = qobject_cast<QMessageBox *>(m);
        if (seen) {
            seen->shown = true;
            seen->title = m->windowTitle();
            if (box) {
                seen->text = box->text();
                seen->icon = box->icon();
            }
        }
        QString wanted = buttonText;
        wanted.remove(QLatin1Char('&'));
        for (QAbstractButton *b : m->findChildren<QAbstractButton *>()) {
            QString t = b->text();
            t.remove(QLatin1Char('&'));
            if (t.compare(wanted, Qt::CaseInsensitive) == 0) {
                b->click();
                return;
            }
        }
        qWarning("answerMessageBox: no button '%s'", qPrintable(buttonText));
        if (box)
            box->reject();
    });
}

void clickButton(QWidget *window, const QString &objectName)
{
    if (auto *b = window->findChild<QAbstractButton *>(objectName))
        b->click();
    else
        qWarning("clickButton: no button '%s'", qPrintable(objectName));
}

} // namespace testsupport
