#pragma once

// An X server of the test's own (Xvfb) with a screen of a chosen size, on
// the first free display; DISPLAY names it once it runs. It ends with the
// object.

#include "app/windowsystem.h"

#include <QApplication>
#include <QByteArray>
#include <QSize>
#include <QString>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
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
    // DISPLAY to it; false when Xvfb is missing or did not start within 30 s.
    // The server takes the first free display itself and names it once it
    // accepts connections, so tests started side by side never share one.
    bool start(const QSize& screen)
    {
        const QByteArray geometry = QByteArray::number(screen.width()) + 'x' + QByteArray::number(screen.height())
                                    + "x24";
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const QByteArray fd = QByteArray::number(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", geometry.constData(), "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            return false;
        }
        QByteArray number;
        pollfd ready{fds[0], POLLIN, 0};
        while (!number.endsWith('\n') && poll(&ready, 1, 30000) > 0) {
            char chunk[16];
            const ssize_t got = read(fds[0], chunk, sizeof chunk);
            if (got <= 0)
                break;
            number.append(chunk, int(got));
        }
        close(fds[0]);
        bool ok = false;
        number.trimmed().toInt(&ok);
        if (!ok || !number.endsWith('\n')) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            return false;
        }
        m_pid = pid;
        qputenv("DISPLAY", ':' + number.trimmed());
        return true;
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
