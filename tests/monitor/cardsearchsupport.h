#pragma once

// A zeroconf browser of the tests in place of KDNSSD: it plays a script of
// announcements once its browse starts, in the thread it lives in, and a
// fixed answer for the DNS-SD check. Both are installed for the lifetime of
// a FakeCardDiscovery.

#include "monitor/carddiscovery.h"

#include <QAtomicInt>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QSemaphore>
#include <QStringList>
#include <QThread>
#include <QTimer>

class FakeCardBrowser : public CardServiceBrowser
{
public:
    enum Kind { Added, Updated, Removed };
    using Script = QList<QPair<Kind, QString>>;

    // gate: when set, startBrowse waits until it can be acquired (a browse
    // call that hangs).
    FakeCardBrowser(const Script& script, int delayMs, QObject* parent, QSemaphore* gate = nullptr)
        : CardServiceBrowser(parent), m_script(script), m_delayMs(delayMs), m_gate(gate)
    {
        live().ref();
    }
    ~FakeCardBrowser() override { live().deref(); }

    void startBrowse() override
    {
        ++started();
        passGate(m_gate);
        if (m_browsing)
            return;
        m_browsing = true;
        QTimer::singleShot(m_delayMs, this, [this] {
            for (const auto& step : qAsConst(m_script)) {
                if (step.first == Added)
                    emit serviceAdded(step.second);
                else if (step.first == Updated)
                    emit serviceUpdated(step.second);
                else
                    emit serviceRemoved(step.second);
            }
        });
    }
    bool isBrowsing() const override { return m_browsing; }

    // Browsers alive, and startBrowse calls, in the process.
    static QAtomicInt& live()
    {
        static QAtomicInt count;
        return count;
    }
    static QAtomicInt& started()
    {
        static QAtomicInt count;
        return count;
    }

    // Waits for the gate and lets the next one through too.
    static void passGate(QSemaphore* gate)
    {
        if (!gate)
            return;
        gate->acquire();
        gate->release();
    }

private:
    Script m_script;
    int m_delayMs = 0;
    QSemaphore* m_gate = nullptr;
    bool m_browsing = false;
};

// Installs the fake browser and check, and counts FakeCardBrowser's
// startBrowse calls from zero; the script and the answer can be changed
// while it lives (the next search takes them).
class FakeCardDiscovery
{
public:
    FakeCardDiscovery()
    {
        FakeCardBrowser::started().storeRelease(0);
        m_previousFactory = CardDiscovery::setBrowserFactory([this](QObject* parent) {
            QMutexLocker locker(&m_mutex);
            m_browserThreads << QThread::currentThread();
            return new FakeCardBrowser(m_script, m_delayMs, parent, m_browseGate);
        });
        m_previousCheck = CardDiscovery::setAvailabilityCheck([this] {
            QSemaphore* gate = nullptr;
            bool available = false;
            {
                QMutexLocker locker(&m_mutex);
                ++m_checks;
                gate = m_checkGate;
                available = m_available;
            }
            FakeCardBrowser::passGate(gate);
            QMutexLocker locker(&m_mutex);
            ++m_checksAnswered;
            return available;
        });
    }
    ~FakeCardDiscovery()
    {
        CardDiscovery::setBrowserFactory(m_previousFactory);
        CardDiscovery::setAvailabilityCheck(m_previousCheck);
    }

    void setScript(const FakeCardBrowser::Script& script, int delayMs = 0)
    {
        QMutexLocker locker(&m_mutex);
        m_script = script;
        m_delayMs = delayMs;
    }
    void setAvailable(bool available)
    {
        QMutexLocker locker(&m_mutex);
        m_available = available;
    }
    // The next checks, or browses, hang until the gate can be acquired
    // (null: they do not).
    void holdChecks(QSemaphore* gate)
    {
        QMutexLocker locker(&m_mutex);
        m_checkGate = gate;
    }
    void holdBrowses(QSemaphore* gate)
    {
        QMutexLocker locker(&m_mutex);
        m_browseGate = gate;
    }
    int checks() const
    {
        QMutexLocker locker(&m_mutex);
        return m_checks;
    }
    // Checks that gave their answer.
    int checksAnswered() const
    {
        QMutexLocker locker(&m_mutex);
        return m_checksAnswered;
    }
    // The threads the browsers were built in.
    QList<QThread*> browserThreads() const
    {
        QMutexLocker locker(&m_mutex);
        return m_browserThreads;
    }

private:
    mutable QMutex m_mutex;
    FakeCardBrowser::Script m_script;
    int m_delayMs = 0;
    bool m_available = true;
    QSemaphore* m_checkGate = nullptr;
    QSemaphore* m_browseGate = nullptr;
    int m_checks = 0;
    int m_checksAnswered = 0;
    QList<QThread*> m_browserThreads;
    CardDiscovery::BrowserFactory m_previousFactory;
    CardDiscovery::AvailabilityCheck m_previousCheck;
};

// Stop and quit graces far beyond what a busy machine needs to end a
// thread of the search that does not hang: with them such a thread is
// always joined (CardSearch::setGraces), where the tests' subject is the
// join and not the grace.
inline constexpr int kJoinGraceMs = 15000;

// An announcement of a card service.
inline QPair<FakeCardBrowser::Kind, QString> added(const QString& name)
{
    return qMakePair(FakeCardBrowser::Added, name);
}
