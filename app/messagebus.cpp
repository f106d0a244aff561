/*
 * Constructing the bus registers the argument types of its signals with Qt's meta-type system, so
 * queued connections can copy them between threads; the registration is also static, so it can run
 * before any bus exists.
 */
#include "app/messagebus.h"

#include "model/deviceprofile.h"

CMessageBus::CMessageBus(QObject* parent) : QObject(parent)
{
    registerMetaTypes();
}

void CMessageBus::registerMetaTypes()
{
    EXmlParser::registerRecordMetaTypes();
    qRegisterMetaType<uint16>("uint16");
    qRegisterMetaType<FRAMELESSWGTTYPE>("FRAMELESSWGTTYPE");
    qRegisterMetaType<QVector<uint16>>("QVector<uint16>");
    qRegisterMetaType<QList<QStringList>>("QList<QStringList>");
    qRegisterMetaType<QMap<QString, QString>>("QMap<QString,QString>");
    qRegisterMetaType<ModbusProtocal::ModbTaskStruct>("ModbusProtocal::ModbTaskStruct");
}
