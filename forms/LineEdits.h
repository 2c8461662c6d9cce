#pragma once

class QLineEdit;
class QWidget;

namespace forms {

// A QLineEdit keeps only the first 32,767 characters of any text it is given or typed, and hands
// the rest on as if the user had deleted it. No box of this program limits what it holds.
void liftLengthLimit(QLineEdit *edit);
// The same for every line edit inside a window, the edit fields of its combo boxes included. Call
// it once the layout is built and before the boxes are filled.
void liftLengthLimits(QWidget *window);

} // namespace forms
