/*
 * Answers message boxes by polling: a 10 ms timer, which the event loop keeps firing even inside a
 * box's own exec(), checks the active modal widget, records any visible QMessageBox, and then
 * clicks the preferred button or else OK.
 */
#include "FieldFixtures.h"
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>

namespace testsupport {

BoxAnswerer::BoxAnswerer(const QString &preferred) : boxes_(std::make_shared<QList<Box>>())
{
    QString wanted = preferred;
    // Ampersands are dropped on both sides, so "&Yes" and "Yes" compare equal, with case ignored.
    wanted.remove(QLatin1Char('&'));
    auto boxes = boxes_;
    QObject::connect(&timer_, &QTimer::timeout, [boxes, wanted] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        boxes->append({box->windowTitle(), box->text(), int(box->icon())});
        QAbstractButton *ok = nullptr;
        for (QAbstractButton *b : box->buttons()) {
            QString t = b->text();
            t.remove(QLatin1Char('&'));
            if (t.compare(wanted, Qt::CaseInsensitive) == 0) {
                b->click();
                return;
            }
            if (t.compare(QStringLiteral("OK"), Qt::CaseInsensitive) == 0)
                ok = b;
        }
        // With neither the preferred button nor OK, the box stays open and is recorded again on
        // the next tick.
        if (ok)
            ok->click();
        else
            qWarning("BoxAnswerer: no button '%s' nor OK", qPrintable(wanted));
    });
    timer_.start(10);
}

BoxAnswerer::~BoxAnswerer()
{
    timer_.stop();
}

QString BoxAnswerer::texts() const
{
    QStringList t;
    for (const Box &b : *boxes_)
        t << b.text;
    return t.join(QStringLiteral(" || "));
}

} // namespace testsupport
