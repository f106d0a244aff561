// Arbitrary zeroconf service names, as the network announces them, through
// the card address rule and the card search worker: an address is reported
// only as the dotted IPv4 third part of a three-part name.
//
// Input: the service name as UTF-8 (up to 255 bytes, the DNS-SD limit of an
// instance name, longer input cut).

#include "monitor/carddiscovery.h"
#include "monitor/searchipthread.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler(dropMessages), true);
    Q_UNUSED(quiet)
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size < 255 ? size : 255));

    const QString address = CardDiscovery::addressFromServiceName(name);
    if (!address.isEmpty()) {
        const QStringList parts = name.split(QLatin1Char('_'));
        QHostAddress parsed;
        if (parts.size() != 3 || parts.at(2) != address || !parsed.setAddress(address)
            || parsed.protocol() != QAbstractSocket::IPv4Protocol || parsed.toString() != address)
            std::abort();
    }

    searchIpThread worker;
    QString reported;
    QObject::connect(&worker, &searchIpThread::SigSnmpIpAddrInfo, [&reported](const QString& a) { reported = a; });
    worker.AddService(name);
    worker.UpdateService(name);
    worker.RemoveService(name);
    if (reported != address)
        std::abort();
    return 0;
}
