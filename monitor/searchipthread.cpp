/*
 * Runs one zeroconf card search on a worker object. SlotSearchIp builds a CardServiceBrowser,
 * owned by the worker, on first use and starts browsing. AddService turns each added service name
 * into a card address through CardDiscovery and reports it with SigSnmpIpAddrInfo.
 * SlotEmitRequestExit deletes the browser before it emits RequestExit. A process-wide atomic
 * counter tracks how many workers exist.
 */
#include "monitor/searchipthread.h"

#include "monitor/carddiscovery.h"

#include <QAtomicInt>
#include <QDebug>

namespace {

// Raised in the constructor and lowered in the destructor, so liveCount() is the number of
// constructed and not yet destroyed workers, across all threads.
QAtomicInt g_liveWorkers;

} // namespace

searchIpThread::searchIpThread(QObject* parent)
    : QObject(parent)
{
    g_liveWorkers.ref();
}

searchIpThread::~searchIpThread()
{
    g_liveWorkers.deref();
}

int searchIpThread::liveCount()
{
    return g_liveWorkers.loadAcquire();
}

void searchIpThread::SlotSearchIp()
{
    // A browse that is already running is left alone, so a repeated start neither rebuilds the
    // browser nor restarts it.
    if (m_browser && m_browser->isBrowsing())
        return;
    if (!m_browser) {
        m_browser = CardDiscovery::createBrowser(this);
        // Without a browser nothing is connected and m_browser stays null, so a later SlotSearchIp
        // tries to create one again.
        if (!m_browser) {
            qWarning().noquote() << QStringLiteral("---> card search: no zeroconf browser");
            return;
        }
        connect(m_browser, &CardServiceBrowser::serviceAdded, this, &searchIpThread::AddService);
        connect(m_browser, &CardServiceBrowser::serviceUpdated, this, &searchIpThread::UpdateService);
        connect(m_browser, &CardServiceBrowser::serviceRemoved, this, &searchIpThread::RemoveService);
    }
    m_browser->startBrowse();
}

void searchIpThread::SlotEmitRequestExit()
{
    // The browse ends in the thread it runs in.
    delete m_browser;
    // Reset so that a later SlotSearchIp builds a fresh browser instead of reusing the deleted
    // one.
    m_browser = nullptr;
    emit RequestExit();
}

void searchIpThread::AddService(const QString& serviceName)
{
    const QString address = CardDiscovery::addressFromServiceName(serviceName);
    if (address.isEmpty()) {
        qDebug().noquote() << QStringLiteral("---> card search: no card address in the service name: ") + serviceName;
        return;
    }
    emit SigSnmpIpAddrInfo(address);
}

void searchIpThread::UpdateService(const QString& description)
{
    qDebug().noquote() << QStringLiteral("Service updated: ") + description;
}

void searchIpThread::RemoveService(const QString& description)
{
    qDebug().noquote() << QStringLiteral("Removed service: ") + description;
}
