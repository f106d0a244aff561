#pragma once

// For the tests of readers that must never wait on a named pipe put where
// a file should be.

#include <QFile>
#include <QString>

#include <chrono>
#include <functional>
#include <future>

#include <fcntl.h>
#include <unistd.h>

// Runs `work` in a thread of its own: false when it has not returned within
// ten seconds, held by the named pipe `pipe` (a writer and a reader opened
// on the pipe then release it, and the call waits for it to end).
inline bool returnsAtOnce(const std::function<void()>& work, const QString& pipe)
{
    std::future<void> done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        return true;
    for (const int flags : {O_WRONLY | O_NONBLOCK, O_RDONLY | O_NONBLOCK}) {
        const int fd = ::open(QFile::encodeName(pipe).constData(), flags);
        if (fd >= 0)
            ::close(fd);
    }
    done.wait();
    return false;
}
