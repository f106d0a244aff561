// A start of the program reduced to its single-instance guard, in a process
// of its own: for the tests that start it under another account, end it
// with a signal or start many at once. TMPDIR names the folder, as for the
// program.
//
// With "--go" it first prints "ready" and waits for a line on its input.
// Once acquire() has answered it prints one line: the result's name, the
// milliseconds acquire() took and the process's peak resident size in KiB.
// A start that passed then holds the lock until its input ends. The exit
// code is the result's number.

#include "app/singleinstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const char* resultName(SingleInstanceGuard::Result result)
{
    static const char* const names[] = {"Passed", "AlreadyRunning", "NotUsable", "NotMade"};
    const int index = static_cast<int>(result);
    return index >= 0 && index < 4 ? names[index] : "Unknown";
}

// Reads the input up to a line's end (or to its end).
bool readLine()
{
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool waitForGo = argc > 1 && std::strcmp(argv[1], "--go") == 0;
    SingleInstanceGuard guard;
    if (waitForGo) {
        std::printf("ready\n");
        std::fflush(stdout);
        if (!readLine())
            return 100;
    }
    QElapsedTimer clock;
    clock.start();
    const SingleInstanceGuard::Result result = guard.acquire();
    const qint64 ms = clock.elapsed();
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%s %lld %ld\n", resultName(result), static_cast<long long>(ms), usage.ru_maxrss);
    std::fflush(stdout);
    if (result == SingleInstanceGuard::Result::Passed) {
        while (readLine()) {
        }
    }
    return static_cast<int>(result);
}
