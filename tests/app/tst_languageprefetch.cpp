// Reading the language file ahead of the application object leaves Qt's
// main thread to the thread that makes the application object.
//
// The file is as large as the program reads (some 4 MB of JSON): the
// reading thread opens it, reads it with a file object of its own, closes
// it and then parses its text for some 300 ms. The application object is
// made once the file was seen open and closed again, while that thread
// still parses; the thread has ended before the checks run. (The file is
// looked for every millisecond; a reading that went unseen, on a busy
// machine, is waited out and started again.) Were the reading thread taken
// for Qt's main thread, the application object would warn that it was not
// made in the main thread, and the application's event filters would see
// no event.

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

// Whether this process holds the file open.
bool fileOpen(const std::string& path)
{
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return false;
    bool open = false;
    while (const dirent* entry = readdir(fds)) {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, size_t(length)) == path)
            open = true;
    }
    closedir(fds);
    return open;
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
    // file are made with the system's own calls.
    const char* temporary = std::getenv("TMPDIR");
    std::string folderPath = temporary && *temporary ? temporary : "/tmp";
    folderPath += "/tst_languageprefetch-XXXXXX";
    char* folder = &folderPath[0];
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 2;
    }
    char* real = realpath(folder, nullptr);
    const std::string filePath = std::string(real ? real : folder) + "/language.json";
    free(real);
    const int file = open(filePath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    bool written = file >= 0 && write(file, "{\"values\": [", 12) == 12;
    // Many small objects: slow to parse for their size.
    const std::string item = "{\"a\":0},";
    for (int i = 0; written && i < 500000; ++i)
        written = write(file, item.data(), item.size()) == ssize_t(item.size());
    if (!written || write(file, "{}]}", 4) != 4 || close(file) != 0) {
        std::perror("language.json");
        return 2;
    }

    bool seen = false;
    for (int attempt = 0; attempt < 20 && !seen; ++attempt) {
        prefetchLanguageFile(QString::fromLocal8Bit(folder));
        waitFor([&] { return (seen = fileOpen(filePath)) || threadCount() == 1; });
        if (seen && !waitFor([&] { return !fileOpen(filePath); })) {
            std::fputs("the reading thread never closed the language file\n", stderr);
            return 2;
        }
        if (!seen && !waitFor([] { return threadCount() == 1; })) {
            std::fputs("the reading thread did not end\n", stderr);
            return 2;
        }
    }
    if (!seen) {
        std::fputs("the reading thread was never seen with the language file open\n", stderr);
        return 2;
    }

    int status = 0;
    {
        // While the reading thread parses, having made its file object.
        QCoreApplication app(argc, argv);
        if (!waitFor([] { return threadCount() == 1; })) {
            std::fputs("the reading thread did not end\n", stderr);
            return 2;
        }
        TestLanguagePrefetch test;
        status = QTest::qExec(&test, argc, argv);
    }
    unlink(filePath.c_str());
    rmdir(folder);
    return status;
}

#include "tst_languageprefetch.moc"
