// The program with a remote control for the process tests. It runs the
// program's own start-up and, once the event loop runs, reads commands from
// "harness-action.txt" in its working folder (the file is removed when
// read) and appends what it sees to "harness.log" there:
//
//   up <pid> <edition> <title> <width>x<height>    once the main window shows
//   state <pid> visible=<0|1> minimized=<0|1> tray=<0|1> icon=<0|1>
//   exit <pid> <code>                             when the program returns
//
// Commands, one per line: "trigger <frame id>", "close", "tray-exit",
// "show-labels", "state", "quit", and "slow-exit" (the instance then takes
// two seconds more to wind down once its event loop ends, as with devices
// whose threads are slow to stop).

#include "app/settingsfiles.h"
#include "app/startup.h"
#include "frame/frmframework.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTextStream>
#include <QThread>
#include <QTimer>

namespace {

void report(const QString& line)
{
    QFile log(QStringLiteral("harness.log"));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QTextStream(&log) << line << '\n';
}

QString pidText()
{
    return QString::number(QCoreApplication::applicationPid());
}

void run(const QString& command, QMainWindow* window)
{
    const QString verb = command.section(QLatin1Char(' '), 0, 0);
    const QString argument = command.section(QLatin1Char(' '), 1);
    if (verb == QLatin1String("trigger")) {
        QObject* object = nullptr;
        if (CEnvironment::instance()->findObject(argument, object) && object) {
            if (QAction* action = CFrmAction::toAction(object))
                action->trigger();
        }
    } else if (verb == QLatin1String("close")) {
        window->close();
    } else if (verb == QLatin1String("tray-exit")) {
        if (auto* tray = window->findChild<QSystemTrayIcon*>()) {
            if (tray->contextMenu() && !tray->contextMenu()->actions().isEmpty())
                tray->contextMenu()->actions().last()->trigger();
        }
    } else if (verb == QLatin1String("show-labels")) {
        for (QLabel* label : window->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            label->show();
    } else if (verb == QLatin1String("state")) {
        auto* tray = window->findChild<QSystemTrayIcon*>();
        report(QStringLiteral("state %1 visible=%2 minimized=%3 tray=%4 icon=%5")
                   .arg(pidText())
                   .arg(window->isVisible() ? 1 : 0)
                   .arg(window->isMinimized() ? 1 : 0)
                   .arg(QSystemTrayIcon::isSystemTrayAvailable() ? 1 : 0)
                   .arg(tray && !tray->icon().isNull() ? 1 : 0));
    } else if (verb == QLatin1String("quit")) {
        QCoreApplication::quit();
    } else if (verb == QLatin1String("slow-exit")) {
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { QThread::sleep(2); });
    }
}

void poll()
{
    static bool reportedUp = false;
    QMainWindow* window = CFrmModuleMgr::instance()->mainWindow();
    if (!window || (!reportedUp && !window->isVisible()))
        return;
    if (!reportedUp) {
        reportedUp = true;
        report(QStringLiteral("up %1 %2 %3 %4x%5")
                   .arg(pidText())
                   .arg(getConnProtocol())
                   .arg(window->windowTitle())
                   .arg(window->width())
                   .arg(window->height()));
    }
    QFile file(QStringLiteral("harness-action.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QStringList commands = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    file.close();
    file.remove();
    // Queued, so that a command that opens a modal dialog does not hold up
    // the polling (a timer is never run inside its own handler).
    for (const QString& command : commands) {
        QPointer<QMainWindow> target(window);
        QMetaObject::invokeMethod(
            qApp,
            [command, target] {
                if (target)
                    run(command.trimmed(), target);
            },
            Qt::QueuedConnection);
    }
}

void startRemoteControl()
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, poll);
    timer->start(100);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startRemoteControl)

int main(int argc, char** argv)
{
    const int code = runUpsMonitor(argc, argv);
    report(QStringLiteral("exit %1 %2").arg(pidText()).arg(code));
    return code;
}
