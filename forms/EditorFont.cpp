/*
 * Builds a typewriter-hinted font whose point size gives the requested pixel height at the
 * widget's DPI.
 */
#include "forms/EditorFont.h"
#include <QWidget>

QFont editorFont(const QWidget *w, const QString &family, int pixels)
{
    QFont f(family);
    f.setStyleHint(QFont::TypeWriter);
    const int dpi = w && w->logicalDpiY() > 0 ? w->logicalDpiY() : 96;
    f.setPointSizeF(pixels * 72.0 / dpi);
    return f;
}
