#pragma once

// A pseudo-terminal whose main side stays open while it lives: its path
// can be mapped to a COM name, so that a serial port opens with nobody
// answering on it.

#include <QString>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

// The main side of a pseudo-terminal, open while it lives.
class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        m_fd = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_fd >= 0 && grantpt(m_fd) == 0 && unlockpt(m_fd) == 0)
            m_path = QString::fromLocal8Bit(ptsname(m_fd));
    }
    ~PseudoTerminal()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    QString path() const { return m_path; }

private:
    int m_fd = -1;
    QString m_path;
};
