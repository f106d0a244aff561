#pragma once

// Zeroconf discovery of the UPS network cards, as the card search sees it.
//
// Each card announces itself by DNS-SD under the service type "_zelk._tcp"
// with a service name of three "_"-separated parts whose third part is the
// card's IPv4 address ("lab_2_10.20.30.40"). The address is taken from the
// name, never from the host address the service resolves to.
//
// The browse and the check for the host's DNS-SD service go through two
// replaceable functions; the program's are KDNSSD on Avahi (the host's
// service counts as present when KDNSSD reports it Working). Tests install
// their own. Both functions are called in the card search's threads, so a
// replacement must be callable from any thread.

#include <QObject>
#include <QString>

#include <functional>

// One browse for the card service type. Lives in the thread that created
// it and reports there.
class CardServiceBrowser : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~CardServiceBrowser() override = default;

    // Starts the browse; a browse that runs already goes on unchanged.
    virtual void startBrowse() = 0;
    virtual bool isBrowsing() const = 0;

signals:
    // A service appeared: its name as announced.
    void serviceAdded(const QString& serviceName);
    // A known service changed, or went away: the service as the library
    // describes it (for the log only).
    void serviceUpdated(const QString& description);
    void serviceRemoved(const QString& description);
};

namespace CardDiscovery {

// The service type the cards announce.
QString serviceType();

// The card address in a service name: the third of exactly three
// "_"-separated parts when it is an IPv4 literal, else empty.
QString addressFromServiceName(const QString& serviceName);

// Builds a browser (owned by `parent`), or null when none can be had.
using BrowserFactory = std::function<CardServiceBrowser*(QObject* parent)>;
// Whether the host's DNS-SD service answers.
using AvailabilityCheck = std::function<bool()>;

// Install a replacement and return the function replaced; an empty
// function restores the program's own.
BrowserFactory setBrowserFactory(BrowserFactory factory);
AvailabilityCheck setAvailabilityCheck(AvailabilityCheck check);

CardServiceBrowser* createBrowser(QObject* parent);
bool serviceAvailable();

} // namespace CardDiscovery
