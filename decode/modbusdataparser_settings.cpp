// The setting blocks, history records, SCode records, fault waves,
// fault-debug data and calibration echoes of the Modbus reply decoder.
// The dispatcher routes their replies here; they are not decoded yet.

#include "decode/modbusdataparser.h"

using ModbusProtocal::ModbTaskStruct;

void ModbusDataParser::decodeSettingReply(const ModbTaskStruct&) {}

void ModbusDataParser::decodeHistoryReply(const ModbTaskStruct&) {}

void ModbusDataParser::repeatHistoryRequest(const ModbTaskStruct&) {}

void ModbusDataParser::decodeScodeReply(const ModbTaskStruct&) {}

void ModbusDataParser::decodeFaultWaveReply(const ModbTaskStruct&) {}

void ModbusDataParser::decodeFaultDebugReply(const ModbTaskStruct&) {}

void ModbusDataParser::decodeWaveClearReply(const ModbTaskStruct&) {}

void ModbusDataParser::decodeCalibrationEcho(const ModbTaskStruct&) {}

bool ModbusDataParser::decodeTriggerRegs(const QVector<quint16>&, const QString&)
{
    return false;
}

bool ModbusDataParser::decodeSettingRegs301(const QVector<quint16>&, const QString&)
{
    return false;
}

bool ModbusDataParser::decodeSettingRegs361(const QVector<quint16>&, const QString&)
{
    return false;
}

bool ModbusDataParser::decodeSettingRegs401(const QVector<quint16>&, const QString&)
{
    return false;
}

bool ModbusDataParser::decodeSettingRegs421to500(const QVector<quint16>&, const QString&)
{
    return false;
}

bool ModbusDataParser::decodeSettingRegs421to480(const QVector<quint16>&, const QString&)
{
    return false;
}
