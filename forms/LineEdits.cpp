/*
 * Raises line edits' maximum length to the largest int, for one edit or every edit under a window.
 */
#include "forms/LineEdits.h"
#include <QLineEdit>
#include <limits>

namespace forms {

void liftLengthLimit(QLineEdit *edit)
{
    edit->setMaxLength(std::numeric_limits<int>::max());
}

void liftLengthLimits(QWidget *window)
{
    for (QLineEdit *e : window->findChildren<QLineEdit *>())
        liftLengthLimit(e);
}

} // namespace forms
