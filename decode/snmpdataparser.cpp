#include "decode/snmpdataparser.h"

SnmpDataParser::SnmpDataParser(QObject* parent) : QObject(parent) {}

SnmpDataParser::~SnmpDataParser() = default;

void SnmpDataParser::dispatchReply(const QString&, const quint8&, const QString&) {}

void SnmpDataParser::publishDeviceCleared(const QString&) {}
