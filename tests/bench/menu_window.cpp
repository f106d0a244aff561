// A yardstick of the start-up benchmark a little closer to the program than
// the bare window: a main window with six menus of a few entries each, a
// label in the middle and a status bar. It keeps the program's start-up
// marks (UPSMONITOR_STARTUP_MARKS), its first paint among them.
#include "app/startupmarks.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

int main(int argc, char** argv)
{
    startupMark("main entered");
    QApplication app(argc, argv);
    startupMark("application object");
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("menus"));
    window.resize(1172, 680);
    for (int m = 1; m <= 6; ++m) {
        QMenu* menu = window.menuBar()->addMenu(QStringLiteral("Menu %1").arg(m));
        for (int a = 1; a <= 4; ++a)
            menu->addAction(QStringLiteral("Entry %1.%2").arg(m).arg(a));
    }
    auto* label = new QLabel(QStringLiteral("Uninterruptible power supply"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    startupMark("main window object");
    window.show();
    startupMark("window shown");
    markFirstPaint(window.windowHandle());
    writeStartupMarks();
    return app.exec();
}
