#pragma once

// An X server of the test's own (Xvfb) with a screen of a chosen size, on
// the first free display from :140; DISPLAY names it once it runs. It ends
// with the object.

#include "app/windowsystem.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QSize>
#include <QString>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class OwnDisplay
{
public:
    OwnDisplay() = default;
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;
    ~OwnDisplay()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // DISPLAY set to a running X server: the one it names already, else one
    // started here; false when none could be started.
    bool ensure(const QSize& screen = QSize(1600, 1000))
    {
        return !qEnvironmentVariableIsEmpty("DISPLAY") || start(screen);
    }

    // Starts an X server with one screen of the size (24 bits deep) and sets
    // DISPLAY to it; false when Xvfb is missing or did not start. A display
    // number another server takes meanwhile is passed over.
    bool start(const QSize& screen)
    {
        const QByteArray geometry = QByteArray::number(screen.width()) + 'x' + QByteArray::number(screen.height())
                                    + "x24";
        for (int n = 140; n < 200; ++n) {
            const QByteArray socket = "/tmp/.X11-unix/X" + QByteArray::number(n);
            if (QFile::exists(QString::fromLatin1(socket)) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            const QByteArray display = ':' + QByteArray::number(n);
            const pid_t pid = fork();
            if (pid == 0) {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                execlp("Xvfb", "Xvfb", display.constData(), "-screen", "0", geometry.constData(), "-nolisten", "tcp",
                       static_cast<char*>(nullptr));
                _exit(127);
            }
            if (pid < 0)
                return false;
            bool ended = false;
            for (int waited = 0; waited < 10000 && !ended; waited += 50) {
                if (QFile::exists(QString::fromLatin1(socket))) {
                    m_pid = pid;
                    qputenv("DISPLAY", display);
                    return true;
                }
                ended = waitpid(pid, nullptr, WNOHANG) == pid;
                if (!ended)
                    usleep(50 * 1000);
            }
            if (!ended) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
                return false;
            }
            // Xvfb is missing, or another server took the display first.
            if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                return false;
        }
        return false;
    }

private:
    pid_t m_pid = -1;
};

// The main() of a test that runs on an X server of its own with a screen of
// width x height, or offscreen when Xvfb cannot be started (the test finds
// the platform "offscreen" then), with the program's window-system choice.
#define UPS_TEST_MAIN_ON_OWN_DISPLAY(TestClass, width, height)                              \
    int main(int argc, char** argv)                                                         \
    {                                                                                       \
        OwnDisplay display;                                                                 \
        qputenv("QT_QPA_PLATFORM", display.start(QSize(width, height)) ? "xcb" : "offscreen"); \
        chooseWindowSystemIntegration();                                                    \
        QApplication app(argc, argv);                                                       \
        TestClass test;                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                          \
        return QTest::qExec(&test, argc, argv);                                             \
    }
