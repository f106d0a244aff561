#pragma once

// Stand-ins for the program's file dialogs and boxes that an operator leaves
// open for a while. Each one, while "open", runs an event loop of its own,
// as QDialog::exec does, so the program's timers and network answers keep
// running underneath it; then it answers. They note when each window opened
// and closed, as Unix time in milliseconds (the clock of the simulators'
// request logs).

#include "app/filedialog.h"
#include "app/prompt.h"
#include "testsupport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

// One window that was open: from when to when, and what it showed (a
// box's text, a dialog's title).
struct HeldWindow {
    qint64 openedMs = 0;
    qint64 closedMs = 0; // 0 while it is open
    QString text;
};

inline qint64 wallClockMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Runs an event loop of its own for `ms`, as an open modal window does.
inline void runOwnEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Every file dialog stays open for the hold and is then answered with the
// path (an empty path: cancelled). `onOpen` runs as a dialog opens, before
// its own event loop starts.
class HeldFileDialogs
{
public:
    HeldFileDialogs(int holdMs, const QString& path) : m_holdMs(holdMs), m_path(path)
    {
        m_previous = setFileDialogHandler([this](const FileDialogRequest& request) {
            m_windows.append(HeldWindow{wallClockMs(), 0, request.title});
            const int index = m_windows.size() - 1;
            if (m_onOpen)
                m_onOpen();
            runOwnEventLoop(m_holdMs);
            m_windows[index].closedMs = wallClockMs();
            return m_path;
        });
    }
    ~HeldFileDialogs() { setFileDialogHandler(m_previous); }

    void setOnOpen(std::function<void()> onOpen) { m_onOpen = std::move(onOpen); }
    const QList<HeldWindow>& windows() const { return m_windows; }

private:
    int m_holdMs;
    QString m_path;
    FileDialogHandler m_previous;
    std::function<void()> m_onOpen;
    QList<HeldWindow> m_windows;
};

// Every box is recorded; a box with the held text (any box when the text is
// empty) stays open for the hold and after it until `closeWhen` holds (at most `closeWaitMs` more), as an
// operator who clicks OK at a moment of the test's choice. Other boxes close
// at once. `onOpen` runs as a held box opens, `onHoldEnd` when its hold is
// over (before the wait for `closeWhen`).
class HeldPromptBoxes
{
public:
    HeldPromptBoxes(int holdMs, const QString& heldText) : m_holdMs(holdMs), m_heldText(heldText)
    {
        m_previous = setPromptHandler([this](const QString&, const QString& text, QWidget*) {
            m_texts << text;
            if (!m_heldText.isEmpty() && text != m_heldText)
                return;
            m_windows.append(HeldWindow{wallClockMs(), 0, text});
            const int index = m_windows.size() - 1;
            if (m_onOpen)
                m_onOpen();
            runOwnEventLoop(m_holdMs);
            if (m_onHoldEnd)
                m_onHoldEnd();
            if (m_closeWhen)
                waitInEventLoop(m_closeWhen, m_closeWaitMs);
            m_windows[index].closedMs = wallClockMs();
        });
    }
    ~HeldPromptBoxes() { setPromptHandler(m_previous); }

    void setOnOpen(std::function<void()> onOpen) { m_onOpen = std::move(onOpen); }
    void setOnHoldEnd(std::function<void()> onHoldEnd) { m_onHoldEnd = std::move(onHoldEnd); }
    void setCloseWhen(std::function<bool()> closeWhen, int closeWaitMs)
    {
        m_closeWhen = std::move(closeWhen);
        m_closeWaitMs = closeWaitMs;
    }
    QStringList texts() const { return m_texts; }
    const QList<HeldWindow>& windows() const { return m_windows; }

private:
    int m_holdMs;
    QString m_heldText;
    PromptHandler m_previous;
    std::function<void()> m_onOpen;
    std::function<void()> m_onHoldEnd;
    std::function<bool()> m_closeWhen;
    int m_closeWaitMs = 0;
    QStringList m_texts;
    QList<HeldWindow> m_windows;
};
