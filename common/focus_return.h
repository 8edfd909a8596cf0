#pragma once

class QWidget;

namespace Common {

// A control that disables itself while its operation runs (a "Read" that
// waits for the decoder, a "Start" while its test runs) loses the keyboard
// focus, and the toolkit hands it to the next control of the window and
// leaves it there: the operator's next space bar would press that one (the
// "Write" beside the "Read"). In a window that returns the focus:
// - the focus that a control loses because it is disabled (by itself, or
//   with a panel around it) goes to the window itself, where a key presses
//   no control;
// - when that control is enabled again and the window still holds the focus
//   (nobody chose a control meanwhile, by a click or Tab), the control gets
//   it back, so the next space bar does what the operator did last.
// The window's own keys (those it takes before its controls) work as ever.
void ReturnFocusAfterDisable(QWidget *window);

// For the window's focusNextPrevChild, which the toolkit calls to move the
// focus away from a control it is disabling: true when that is the move
// asked for, and the window has taken the focus itself instead; false for
// every other move (Tab, Backtab), which the window then makes as usual.
bool KeepFocusFromNextControl(QWidget *window);

} // namespace Common
