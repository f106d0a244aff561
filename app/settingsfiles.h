#pragma once

#include <QString>
#include <QStringList>

// The program's own option files next to the executable. Every accessor
// reads its file afresh (app/inifile.h: only a plain file, never waiting).
// Setters write only into a file that exists and return false when the
// file is missing or unusable or the value is refused; getters return the
// value they read last (for device keys: last read for that device) when
// the file is missing, or is no plain file it can read (logged once).

// Initialisers: store the folder and create the file with its defaults
// when it does not exist. Start-up calls them in this order.
void initQtConfigIni(const QString& folder);
void initSoftwarePwdIni(const QString& folder);
void initSmallMachineIni(const QString& folder);
void initConnProtocolIni(const QString& folder);
void initRestartSettingIni(const QString& folder);

// The folder the files live in (the executable's folder at start).
QString settingsFolder();
// The paths of the files above.
QStringList settingsFilePaths();

// qt_config.ini, group user_Info
int getLanguageId();
bool setLanguageId(int id);
unsigned getSystemTrayEn();
bool setSystemTrayEn(const QString& value);

// softwarePassword.ini, group PWDCONF
QString getSoftwarePwd();
bool setSoftwarePwd(const QString& digestText);

// smallMachine.ini, group SMALLM
unsigned getSmallMachineEn();
bool setSmallMachineEn(const QString& value);
unsigned getSmallMachineReadEn();
bool setSmallMachineReadEn(const QString& value);
unsigned getSmallMachineCmboxA();
bool setSmallMachineCmboxA(const QString& value);
unsigned getSmallMachineCmboxC();
bool setSmallMachineCmboxC(const QString& value);
QString getSmallMachineTimeA();
bool setSmallMachineTimeA(const QString& value);
QString getSmallMachineTimeB();
bool setSmallMachineTimeB(const QString& value);
int getSmallMachineTimeC();
bool setSmallMachineTimeC(const QString& value);
QString getSmallMachineTimeD();
bool setSmallMachineTimeD(const QString& value);
int getSmallMachineTimeE();
bool setSmallMachineTimeE(const QString& value);
QString getSmallMachinePath();
bool setSmallMachinePath(const QString& value);
QString getSmallMachineDirPath();
bool setSmallMachineDirPath(const QString& value);

// restartSetting.ini: RES/RESEN and one group per remembered device. Device
// keys are device names; "/" in them is stored as ".".
int getResEn();
bool setResEn(unsigned value);
int getResConnEnable(const QString& device);
bool setResConnEnable(const QString& device, unsigned enable);
QString getResDevName(const QString& device);
bool setResDevName(const QString& device, const QString& value);
QString getResDevNickName(const QString& device);
bool setResDevNickName(const QString& device, const QString& value);
QString getResBaudRate(const QString& device);
bool setResBaudRate(const QString& device, const QString& value);
QString getResProtocolType(const QString& device);
bool setResProtocolType(const QString& device, const QString& value);
QString getResSerialNum(const QString& device);
bool setResSerialNum(const QString& device, const QString& value);
QString getResAddress(const QString& device);
bool setResAddress(const QString& device, const QString& value);
int getResPort(const QString& device);
bool setResPort(const QString& device, int value);
QString getResIpHost(const QString& device);
bool setResIpHost(const QString& device, const QString& value);
QStringList getResGroups();
void removeResGroup(const QString& group);
// The same for several groups, in one change of the file.
void removeResGroups(const QStringList& groups);
// The group a device key is remembered under.
QString resGroupOf(const QString& device);

// Start with the desktop session on or off; RES/RESEN mirrors it.
void autoStartSetting(bool on);

// connProtocol.ini, group CONN: 1 serial Modbus edition, 2 network-card
// edition. The first non-zero edition read stays in force for the run.
int getConnProtocol();
bool setConnProtocol(unsigned edition);

// Forgets every cached value (tests start from a clean state).
void resetSettingsCaches();
