#pragma once

#include <QPointer>
#include <QWidget>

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

// A box (a message or input box, a file or colour dialog, a window of the
// program shown modally) takes the keyboard while it is open, and nobody
// reliably hands it back when it closes: without a window manager the X
// server gives the input focus to the root window, where no window of the
// program hears a key; a window manager gives it to a window of its own
// choosing, often the program's main window rather than the engine window
// that asked. One KeyboardReturn stands around each box, made before the box
// and ended after it:
// - opener() is the window that has the keyboard as the box opens (the box's
//   parent); when none has it yet because the keyboard is still on its way
//   back from a box just closed, the window it is on its way to;
// - once the program waits for events again, that window is made the active
//   one and is given the window system's input focus (its focused control
//   keeps the focus), if it still shows and no other box opened meanwhile
//   (that box has the keyboard, and gives it back when it closes).
class KeyboardReturn
{
public:
    KeyboardReturn();
    ~KeyboardReturn();

    KeyboardReturn(const KeyboardReturn &) = delete;
    KeyboardReturn &operator=(const KeyboardReturn &) = delete;

    QWidget *opener() const { return window; }

private:
    QPointer<QWidget> window;
};

} // namespace Common
