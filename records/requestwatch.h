#pragma once

#include <QObject>
#include <QTimer>

// A download that is never stuck: the page arms the watch with each request
// it sends or sees sent, and disarms it when the download ends. When no
// answer came within the limit of an armed watch, expired() is emitted once
// and the watch is disarmed. The limit is 10 s unless a test sets another
// (for every watch built afterwards). GUI thread only.
class RequestWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultLimitMs = 10000;

    explicit RequestWatch(QObject* parent = nullptr);

    // (Re)starts the limit.
    void arm();
    void disarm();
    bool armed() const { return m_timer.isActive(); }
    int limitMs() const { return m_timer.interval(); }
    // Another limit for this watch (from its next arming).
    void setLimitMs(int ms) { m_timer.setInterval(ms); }

    // The limit of the watches built from now on; 0 or less restores 10 s.
    static void setDefaultLimitMs(int ms);

signals:
    void expired();

private:
    QTimer m_timer;
};
