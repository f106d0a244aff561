#pragma once

// A real write failure for a test process that may write anything (root):
// while a FileSizeLimit lives, no file of the process grows past the given
// size, and a write beyond fails with "File too large" (EFBIG), SIGXFSZ
// being caught meanwhile as the program catches it (app/filesizesignal.h).
// It stands for a full disk. Pipes and terminals (the test's own output)
// are not files and keep taking what is written.

#include "app/filesizesignal.h"

#include <csignal>

#include <sys/resource.h>

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::sigaction(SIGXFSZ, nullptr, &m_signal);
        catchFileSizeSignal();
        m_set = ::getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        const rlimit small{bytes, m_previous.rlim_max};
        m_set = m_set && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_set)
            ::setrlimit(RLIMIT_FSIZE, &m_previous);
        ::sigaction(SIGXFSZ, &m_signal, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // The limit is in force.
    bool isSet() const { return m_set; }

private:
    rlimit m_previous{};
    struct sigaction m_signal {};
    bool m_set = false;
};
