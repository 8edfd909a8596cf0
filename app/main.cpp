#include "brakmor_start.h"
#include "key_presses.h"
#include "os_utils.h"
#include "windows.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before the toolkit looks for a bus: nothing the program starts may
    // outlive it.
    NeverStartSessionBus();
    QApplication app(argc, argv);
    // The program ends when the main window closes, whatever else is open.
    app.setQuitOnLastWindowClosed(false);
    // Before any window: the keys are decided from the window system's own
    // stream where there is one.
    Common::WatchWindowSystemKeys();

    CreateWindows();
    MainForm->show();
    const int result = app.exec();
    DestroyWindows();
    return result;
}
