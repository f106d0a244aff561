#pragma once

#include <QObject>
#include <QString>

// The decoder of the network card's answers: it reads an answer by its
// request kind, stores the values in the device's profile and announces
// them on the message bus.
class SnmpDataParser : public QObject
{
    Q_OBJECT
public:
    explicit SnmpDataParser(QObject* parent = nullptr);
    ~SnmpDataParser() override;

    void dispatchReply(const QString& deviceName, const quint8& kind, const QString& body);
    // Publishes an emptied state for a card device that stopped answering.
    void publishDeviceCleared(const QString& deviceName);
};
