// The yardstick of the start-up benchmark: a bare QMainWindow program.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(1172, 680);
    window.show();
    return app.exec();
}
