// A db/ file that wants a window, written with the module path.
#include <QtWidgets/QWidget>
