#pragma once

#include <QtGlobal>

namespace Common {

// The variable that holds one of the program's long-lived windows, made the
// first time something reaches it rather than all at start, so that
// starting costs little more than the main window and the program holds
// only the windows the operator has used.
//
// Reaching through it (->, *, get()) makes the window with the maker the
// start-up code installed, once; later reaches give the same window. Asking
// (if (TrackForm), TrackForm && TrackForm->isVisible(), existing()) only says
// whether the window exists yet and never makes it: a window that does not
// exist is not showing and holds nothing to close. Nothing else reads it: it
// does not turn into a pointer by itself and does not compare with one, since
// either would make the window where the code only meant to ask (TrackForm ==
// nullptr). Passing the window on says which is meant, get() or existing().
// Without a maker (a test that builds the window it needs itself) it holds
// nullptr until something is assigned.
//
// A window's making may reach other windows, which are then made first; it
// must not reach itself, as its variable has no window to give until the
// making ends.
template<typename Form>
class LazyWindow
{
public:
    using Maker = Form *(*)();

    constexpr LazyWindow() = default;
    LazyWindow(const LazyWindow &) = delete;
    LazyWindow &operator=(const LazyWindow &) = delete;

    Form *get() const
    {
        if (!form && maker) {
            if (making)
                qFatal("A window was reached while it was being made");
            making = true;
            form = maker();
            making = false;
        }
        return form;
    }
    Form *operator->() const { return get(); }
    Form &operator*() const { return *get(); }

    // Whether the window exists, without making it.
    explicit operator bool() const { return form != nullptr; }
    Form *existing() const { return form; }

    // Whether it is a given window is asked of existing() or get().
    friend bool operator==(const LazyWindow &, const Form *) = delete;

    // The start-up code's part: how to make the window, and (at the end)
    // forgetting both the window and the maker. Neither deletes a window.
    void setMaker(Maker make) { maker = make; }
    void forget()
    {
        form = nullptr;
        maker = nullptr;
    }

    // A window made elsewhere (a test standing in for the start-up code).
    LazyWindow &operator=(Form *made)
    {
        form = made;
        return *this;
    }

private:
    mutable Form *form = nullptr;
    mutable bool making = false;
    Maker maker = nullptr;
};

} // namespace Common
