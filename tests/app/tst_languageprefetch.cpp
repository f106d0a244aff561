// Reading the language file ahead of the application object leaves Qt's
// main thread to the thread that makes the application object.
//
// The file is a pipe: the reading thread is held inside its reading while
// the application object is made, then let go, and it has ended before the
// checks run. Were the reading thread taken for Qt's main thread, the
// application object would warn that it was not made in the main thread,
// and the application's event filters would see no event.

#include "app/textdictionary.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QString>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_notMadeInMainThread{false};
QtMessageHandler g_previousHandler = nullptr;

void watchMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("not created in the main() thread")))
        g_notMadeInMainThread = true;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

int threadCount()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(tasks);
    return count;
}

template <typename Done>
bool waitFor(Done done)
{
    for (int i = 0; i < 10000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class UserEventCounter : public QObject
{
public:
    int seen = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::User)
            ++seen;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestLanguagePrefetch : public QObject
{
    Q_OBJECT

private slots:
    void applicationObjectIsMadeInQtsMainThread() { QVERIFY(!g_notMadeInMainThread); }

    void applicationEventFiltersSeeEvents()
    {
        UserEventCounter counter;
        QCoreApplication::instance()->installEventFilter(&counter);
        QObject receiver;
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        QCoreApplication::sendPostedEvents(&receiver, QEvent::User);
        QCoreApplication::instance()->removeEventFilter(&counter);
        QCOMPARE(counter.seen, 1);
    }
};

int main(int argc, char** argv)
{
    g_previousHandler = qInstallMessageHandler(watchMessages);
    // No Qt object may be made before the reading starts: the folder and the
    // pipe are made with the system's own calls.
    const char* temporary = std::getenv("TMPDIR");
    std::string folderPath = temporary && *temporary ? temporary : "/tmp";
    folderPath += "/tst_languageprefetch-XXXXXX";
    char* folder = &folderPath[0];
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string pipePath = std::string(folder) + "/language.json";
    if (mkfifo(pipePath.c_str(), 0600) != 0) {
        std::perror("mkfifo");
        return 2;
    }

    prefetchLanguageFile(QString::fromLocal8Bit(folder));
    // A writer opens the pipe without waiting once the reader waits in its
    // opening: the reading thread has made its file object by then.
    int writer = -1;
    if (!waitFor([&] { return (writer = open(pipePath.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; })) {
        std::fputs("the reading thread never opened the language file\n", stderr);
        return 2;
    }

    int status = 0;
    {
        QCoreApplication app(argc, argv);
        const char text[] = "{\"values\": []}";
        const bool written = write(writer, text, sizeof text - 1) == ssize_t(sizeof text - 1);
        close(writer);
        // The reading thread reads to the end of the pipe and ends.
        if (!written || !waitFor([] { return threadCount() == 1; })) {
            std::fputs("the reading thread did not end\n", stderr);
            return 2;
        }
        TestLanguagePrefetch test;
        status = QTest::qExec(&test, argc, argv);
    }
    unlink(pipePath.c_str());
    rmdir(folder);
    return status;
}

#include "tst_languageprefetch.moc"
