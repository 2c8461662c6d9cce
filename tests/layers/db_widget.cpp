// A db/ file that wants a window.
#include <QWidget>
