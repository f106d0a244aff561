// The yardstick of the start-up benchmark: a bare QMainWindow program. It
// keeps the same start-up marks as the program (UPSMONITOR_STARTUP_MARKS),
// so that the benchmark can set their phases side by side.
#include "app/startupmarks.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    startupMark("main entered");
    QApplication app(argc, argv);
    startupMark("application object");
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(1172, 680);
    startupMark("main window object");
    window.show();
    startupMark("window shown");
    markFirstPaint(window.windowHandle());
    writeStartupMarks();
    return app.exec();
}
