// The program with a remote control for the process tests. It runs the
// program's own start-up and, once the event loop runs, reads commands from
// "harness-action.txt" in its working folder (the file is removed when
// read) and appends what it sees to "harness.log" there:
//
//   up <pid> <edition> <title> <width>x<height>    once the main window shows
//   state <pid> visible=<0|1> minimized=<0|1> tray=<0|1> icon=<0|1>
//   labels <pid> edition=<text of the edition label>
//   timers <pid> <count> <receiver>=<count> ...   after "count-timers"
//   rows <pid> <count> <key>=<state>,<polled 0|1> ...  the device list's rows
//   chart <pid> visible=<0|1> tables=<n>          the flow chart's view and
//                                                 the value tables shown in it
//   exit <pid> <code>                             when the program returns
//
//   ran <pid> <ms since 1970> <command>           as each command starts
//
// Commands, one per line: "trigger <frame id>", "close", "tray-exit",
// "show-labels", "state", "labels", "quit", "slow-exit" (the instance then
// takes two seconds more to wind down once its event loop ends, as with
// devices whose threads are slow to stop), and "count-timers <ms>": counts
// the timer events of the GUI thread for that long, the remote control's
// own polling left out, and reports them by receiver; "rows" reports the
// rows of the device list in list order, "chart" the flow chart. On a
// page: "fill <object name> <n> <text>" types the text into the n-th line
// edit (0 first, in the order the page made them) of the widget of that
// name, "click <object name>" clicks the button of that name, and "ok
// <object name>" clicks the OK button of the page frame that holds the
// widget of that name.
//
// With UPS_HARNESS_DNSSD_BUS set to a D-Bus address, the card search asks
// the Avahi server on that bus whether the DNS-SD service runs (in place of
// the system bus), with D-Bus's own time-out.

#include "app/settingsfiles.h"
#include "app/startup.h"
#include "flowchart/graphicsscenemgr.h"
#include "flowchart/graphicsviewmgr.h"
#include "frame/frmframework.h"
#include "model/devicelistrole.h"
#include "monitor/carddiscovery.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTextStream>
#include <QThread>
#include <QTimer>

namespace {

QTimer* g_pollTimer = nullptr;

// Counts the timer events the GUI thread delivers, by receiver.
class TimerCounter : public QObject
{
public:
    explicit TimerCounter(qint64 durationMs) : m_duration(durationMs) { m_clock.start(); }
    bool done() const { return m_clock.elapsed() >= m_duration; }
    int total() const { return m_total; }
    QString details() const
    {
        QStringList parts;
        for (auto it = m_byReceiver.cbegin(); it != m_byReceiver.cend(); ++it)
            parts << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
        return parts.join(QLatin1Char(' '));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Timer && watched != g_pollTimer) {
            ++m_total;
            QString name = QString::fromLatin1(watched->metaObject()->className());
            for (QObject* up = watched->parent(); up; up = up->parent())
                name += QLatin1Char('<') + QString::fromLatin1(up->metaObject()->className());
            ++m_byReceiver[name];
        }
        return false;
    }

private:
    QElapsedTimer m_clock;
    qint64 m_duration;
    int m_total = 0;
    QMap<QString, int> m_byReceiver;
};

QPointer<TimerCounter> g_timerCounter;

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

QWidget* widgetNamed(const QString& name)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() == name)
            return widget;
    }
    return nullptr;
}

// The OK button of the page frame around `page`.
QPushButton* okButtonAround(QWidget* page)
{
    for (QWidget* up = page ? page->parentWidget() : nullptr; up; up = up->parentWidget()) {
        for (QPushButton* button : up->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("确定"))
                return button;
        }
    }
    return nullptr;
}

void run(const QString& command, QMainWindow* window)
{
    const QString verb = command.section(QLatin1Char(' '), 0, 0);
    const QString argument = command.section(QLatin1Char(' '), 1);
    report(QStringLiteral("ran %1 %2 %3").arg(pidText()).arg(QDateTime::currentMSecsSinceEpoch()).arg(command));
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
    } else if (verb == QLatin1String("labels")) {
        auto* edition = window->findChild<QLabel*>(QStringLiteral("m_editionLabel"));
        report(QStringLiteral("labels %1 edition=%2").arg(pidText(), edition ? edition->text() : QString()));
    } else if (verb == QLatin1String("rows")) {
        auto* list = window->findChild<QListWidget*>(QStringLiteral("ExtendListWgt"));
        QStringList rows;
        for (int row = 0; list && row < list->count(); ++row) {
            const QListWidgetItem* item = list->item(row);
            rows << QStringLiteral("%1=%2,%3")
                        .arg(item->data(DeviceListRole::DeviceName).toString(),
                             item->data(DeviceListRole::ConnState).toString())
                        .arg(item->data(DeviceListRole::Polling).toBool() ? 1 : 0);
        }
        report(QStringLiteral("rows %1 %2 %3").arg(pidText()).arg(rows.size()).arg(rows.join(QLatin1Char(' '))));
    } else if (verb == QLatin1String("chart")) {
        GraphicsViewMgr* view = window->findChild<GraphicsViewMgr*>();
        int tables = 0;
        for (QGraphicsItem* item : view ? view->sceneMgr()->items() : QList<QGraphicsItem*>()) {
            auto* proxy = qgraphicsitem_cast<QGraphicsProxyWidget*>(item);
            if (proxy && qobject_cast<QTableWidget*>(proxy->widget()) && proxy->isVisible())
                ++tables;
        }
        report(QStringLiteral("chart %1 visible=%2 tables=%3")
                   .arg(pidText())
                   .arg(view && view->isVisible() ? 1 : 0)
                   .arg(tables));
    } else if (verb == QLatin1String("count-timers")) {
        if (!g_timerCounter) {
            g_timerCounter = new TimerCounter(argument.toLongLong());
            qApp->installEventFilter(g_timerCounter);
        }
    } else if (verb == QLatin1String("fill")) {
        QWidget* page = widgetNamed(argument.section(QLatin1Char(' '), 0, 0));
        const QList<QLineEdit*> edits = page ? page->findChildren<QLineEdit*>() : QList<QLineEdit*>();
        const int index = argument.section(QLatin1Char(' '), 1, 1).toInt();
        if (index >= 0 && index < edits.size())
            edits.at(index)->setText(argument.section(QLatin1Char(' '), 2));
    } else if (verb == QLatin1String("click")) {
        if (auto* button = qobject_cast<QAbstractButton*>(widgetNamed(argument)))
            button->click();
    } else if (verb == QLatin1String("ok")) {
        if (QPushButton* button = okButtonAround(widgetNamed(argument)))
            button->click();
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
    if (g_timerCounter && g_timerCounter->done()) {
        report(QStringLiteral("timers %1 %2 %3").arg(pidText()).arg(g_timerCounter->total()).arg(g_timerCounter->details()));
        delete g_timerCounter;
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

// The DNS-SD check on the bus of UPS_HARNESS_DNSSD_BUS.
void useDnssdBus()
{
    const QString address = qEnvironmentVariable("UPS_HARNESS_DNSSD_BUS");
    if (address.isEmpty())
        return;
    CardDiscovery::setAvailabilityCheck([address] {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("harness-dnssd"));
        if (!bus.isConnected())
            return false;
        const QDBusReply<int> state = bus.call(
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Avahi"), QStringLiteral("/"),
                                           QStringLiteral("org.freedesktop.Avahi.Server"), QStringLiteral("GetState")));
        return state.isValid() && state.value() == 2;
    });
}

void startRemoteControl()
{
    useDnssdBus();
    g_pollTimer = new QTimer(qApp);
    QObject::connect(g_pollTimer, &QTimer::timeout, qApp, poll);
    g_pollTimer->start(100);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startRemoteControl)

int main(int argc, char** argv)
{
    const int code = runUpsMonitor(argc, argv);
    report(QStringLiteral("exit %1 %2").arg(pidText()).arg(code));
    return code;
}
