// The card answers that carry values, settings, records and files. Each
// decoder is called by SnmpDataParser::dispatchReply with the device name
// and the answer text of its request kind; readObject parses a JSON answer.

#include "decode/snmpdataparser.h"

// ---- live data, status and power-path states

void SnmpDataParser::decodeModeDataReply(const QString&, const QString&) {}

void SnmpDataParser::decodeHomeValuesReply(const QString&, const QString&) {}

void SnmpDataParser::decodeModuleDataReply(const QString&, const QString&) {}

void SnmpDataParser::decodeSinglePhaseHomeReply(const QString&, const QString&) {}

void SnmpDataParser::decodeThreePhaseHomeReply(const QString&, const QString&) {}

void SnmpDataParser::decodeAlarmPollReply(const QString&, const QString&) {}

// ---- setting values

void SnmpDataParser::decodeSettingValuesReply(const QString&, const QString&) {}

// ---- records, current alarms and file downloads

void SnmpDataParser::decodeDataLogPageReply(const QString&, const QString&) {}

void SnmpDataParser::decodeCurrentAlarmsReply(const QString&, const QString&) {}

void SnmpDataParser::announceDataFile(const QString&, const QString&) {}

void SnmpDataParser::announceAlarmHistoryFile(const QString&, const QString&) {}

void SnmpDataParser::decodeAlarmHistoryPageReply(const QString&, const QString&) {}
