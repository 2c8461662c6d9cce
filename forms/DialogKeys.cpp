#include "forms/DialogKeys.h"
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>

namespace {
// Sees the key only when no control inside the dialog took it (an open list, for example, closes
// on Escape as usual).
class EscapeSwallower : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
            e->accept();
            return true;
        }
        return QObject::eventFilter(watched, e);
    }
};
} // namespace

void ignoreEscape(QDialog *dialog)
{
    dialog->installEventFilter(new EscapeSwallower(dialog));
}
