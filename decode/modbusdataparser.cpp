#include "decode/modbusdataparser.h"

#include "model/writereginfo.h"

ModbusDataParser::ModbusDataParser(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<EXmlParser::WriteReginfoListType>("EXmlParser::WriteReginfoListType");
}

ModbusDataParser::~ModbusDataParser() = default;

void ModbusDataParser::dispatchReply(ModbusProtocal::ModbTaskStruct&) {}

void ModbusDataParser::onDeviceLost(const QString&) {}

void ModbusDataParser::removeDevice(const QString&) {}
