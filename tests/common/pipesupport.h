#pragma once

// For the tests of readers that must never wait on a named pipe put where
// a file should be.

#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Makes a named pipe at `path`.
inline bool makePipe(const QString& path, mode_t mode = 0600)
{
    return ::mkfifo(QFile::encodeName(path).constData(), mode) == 0;
}

// How long a call may take before it counts as held by the pipe.
inline constexpr std::chrono::seconds kPipeHoldLimit{10};

// Opens a writer and a reader on the named pipe `pipe`, which releases
// whoever waits to open it.
inline void releasePipe(const QString& pipe)
{
    for (const int flags : {O_WRONLY | O_NONBLOCK, O_RDONLY | O_NONBLOCK}) {
        const int fd = ::open(QFile::encodeName(pipe).constData(), flags);
        if (fd >= 0)
            ::close(fd);
    }
}

// Runs `work` in a thread of its own: false when it has not returned within
// kPipeHoldLimit, held by the named pipe `pipe` (a writer and a reader opened
// on the pipe then release it, and the call waits for it to end).
inline bool returnsAtOnce(const std::function<void()>& work, const QString& pipe)
{
    std::future<void> done = std::async(std::launch::async, work);
    if (done.wait_for(kPipeHoldLimit) == std::future_status::ready)
        return true;
    releasePipe(pipe);
    done.wait();
    return false;
}

// The same for work that must run in the calling thread (pictures, widgets):
// a watcher releases the pipe after kPipeHoldLimit, and false then says that
// the work was held.
inline bool returnsAtOnceHere(const std::function<void()>& work, const QString& pipe)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool released = false; // read once the watcher has ended
    std::thread watcher([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!finished.wait_for(lock, kPipeHoldLimit, [&] { return done; })) {
            released = true;
            releasePipe(pipe);
        }
    });
    work();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_one();
    watcher.join();
    return !released;
}
