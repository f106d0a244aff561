/*
 * Supplies the card service type, the address taken from a service name, and the two replaceable
 * functions behind browsing and the DNS-SD check. A mutex-guarded static holds whatever factory
 * and check have been installed. createBrowser and serviceAvailable copy the installed function
 * under the lock and call it outside the lock. When the copied function is empty, they fall back
 * to KdnssdCardBrowser or to KDNSSD's own status.
 */
#include "monitor/carddiscovery.h"

#include <KDNSSD/RemoteService>
#include <KDNSSD/ServiceBrowser>

#include <QAbstractSocket>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace {

QString describe(const KDNSSD::RemoteService::Ptr& service)
{
    // Used only for removals, where the text goes to the log.
    return QStringLiteral("%1 (type %2, domain %3)").arg(service->serviceName(), service->type(), service->domain());
}

// The program's browser: KDNSSD on the host's Avahi daemon. KDNSSD reports
// additions and removals; a service announced again under a known name is
// the same service and is not reported twice.
class KdnssdCardBrowser : public CardServiceBrowser
{
public:
    explicit KdnssdCardBrowser(QObject* parent) : CardServiceBrowser(parent) {}

    void startBrowse() override
    {
        // A repeated call keeps the running browse, so each object owns at most one
        // ServiceBrowser.
        if (m_browser)
            return;
        m_browser = new KDNSSD::ServiceBrowser(CardDiscovery::serviceType());
        // As a child of this object, the browser is destroyed with it; a non-null pointer is what
        // isBrowsing() reports.
        m_browser->setParent(this);
        connect(m_browser, &KDNSSD::ServiceBrowser::serviceAdded, this,
                [this](KDNSSD::RemoteService::Ptr service) { emit serviceAdded(service->serviceName()); });
        connect(m_browser, &KDNSSD::ServiceBrowser::serviceRemoved, this,
                [this](KDNSSD::RemoteService::Ptr service) { emit serviceRemoved(describe(service)); });
        m_browser->startBrowse();
    }
    bool isBrowsing() const override { return m_browser != nullptr; }

private:
    KDNSSD::ServiceBrowser* m_browser = nullptr;
};

struct Seams {
    QMutex mutex;
    CardDiscovery::BrowserFactory factory;
    CardDiscovery::AvailabilityCheck check;
};

Seams& seams()
{
    // A function-local static is constructed once, even with first calls from several threads.
    static Seams s;
    return s;
}

} // namespace

namespace CardDiscovery {

QString serviceType()
{
    return QStringLiteral("_zelk._tcp");
}

QString addressFromServiceName(const QString& serviceName)
{
    const QStringList parts = serviceName.split(QLatin1Char('_'));
    if (parts.size() != 3 || parts.at(2).isEmpty())
        return {};
    const QString text = parts.at(2);
    QHostAddress address;
    // Only the dotted form: QHostAddress also takes "10" or "1.2.3" as IPv4.
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol
        || address.toString() != text)
        return {};
    return text;
}

BrowserFactory setBrowserFactory(BrowserFactory factory)
{
    QMutexLocker locker(&seams().mutex);
    // The old function is copied out before being replaced, so the caller can put it back later.
    BrowserFactory previous = seams().factory;
    seams().factory = std::move(factory);
    return previous;
}

AvailabilityCheck setAvailabilityCheck(AvailabilityCheck check)
{
    QMutexLocker locker(&seams().mutex);
    AvailabilityCheck previous = seams().check;
    seams().check = std::move(check);
    return previous;
}

CardServiceBrowser* createBrowser(QObject* parent)
{
    BrowserFactory factory;
    {
        QMutexLocker locker(&seams().mutex);
        // Copying under the lock and calling after it is released keeps a slow factory from
        // blocking other threads. It also keeps a factory that calls setBrowserFactory from
        // deadlocking on the non-recursive mutex.
        factory = seams().factory;
    }
    if (factory)
        return factory(parent);
    return new KdnssdCardBrowser(parent);
}

bool serviceAvailable()
{
    AvailabilityCheck check;
    {
        QMutexLocker locker(&seams().mutex);
        check = seams().check;
    }
    if (check)
        return check();
    // Any state other than Working counts as unavailable.
    return KDNSSD::ServiceBrowser::isAvailable() == KDNSSD::ServiceBrowser::Working;
}

} // namespace CardDiscovery
