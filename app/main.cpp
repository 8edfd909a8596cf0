#include "brakmor_start.h"
#include "windows.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The program ends when the main window closes, whatever else is open.
    app.setQuitOnLastWindowClosed(false);

    CreateWindows();
    MainForm->show();
    const int result = app.exec();
    DestroyWindows();
    return result;
}
