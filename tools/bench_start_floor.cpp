// The floor of the start-up benchmark: the least a Qt Widgets program does
// to show a window, one empty window of the main window's size. It links the
// same Qt libraries as the program and nothing of the program's own.

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.resize(439, 323);
    window.show();
    return app.exec();
}
