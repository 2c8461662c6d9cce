#pragma once
#include <QFont>

class QWidget;

// The source editors are laid out in pixel font heights. The editor control sizes its text in
// points only (a pixel-sized font comes out minute), so the height is converted with the
// widget's own resolution: the text is then exactly that many pixels high on this screen.
QFont editorFont(const QWidget *w, const QString &family, int pixels);
