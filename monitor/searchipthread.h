#pragma once

#include <QObject>
#include <QString>

class CardServiceBrowser;

// The worker of one card search (see monitor/carddiscovery.h): it browses
// for the card service type and reports the card address of every service
// that appears.
//
// It is built without parent, moved into a QThread of its own that runs an
// event loop, and started with SlotSearchIp (queued); its browser is built
// there, in the worker's thread, on the first SlotSearchIp (a second call
// changes nothing). An added service whose name carries an address (three
// "_"-separated parts, the third an IPv4 literal) gives SigSnmpIpAddrInfo
// with that text; any other name is dropped with a log line. Updates and
// removals are only logged: a reported address stays reported. The worker
// has no time limit of its own.
//
// Ending: SlotEmitRequestExit (queued, in the worker's thread) ends the
// browse there and emits RequestExit, which the owner connects directly to
// its thread's quit; the owner then joins the thread and deletes the worker.
class searchIpThread : public QObject
{
    Q_OBJECT
public:
    explicit searchIpThread(QObject* parent = nullptr);
    ~searchIpThread() override;

    // Workers alive in the process (tests check that none is left).
    static int liveCount();

signals:
    void SigSnmpIpAddrInfo(QString address);
    void RequestExit();

public slots:
    void SlotSearchIp();
    void SlotEmitRequestExit();
    void AddService(const QString& serviceName);
    void UpdateService(const QString& description);
    void RemoveService(const QString& description);

private:
    CardServiceBrowser* m_browser = nullptr;
};
