#pragma once

#include "app/inifile.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The program's own option files next to the executable. Every accessor
// reads its file afresh (app/inifile.h: only a plain file, never waiting).
// Setters write only into a file that exists and return false when the
// file is missing or unusable or the value is refused; getters return the
// value they read last (for device keys: last read for that device) when
// the file is missing, or is no plain file it can read (logged once).
// A setter given `refusal` says there why a value it accepted was not
// written (the file missing, unreadable, not writable, the disk full):
// an action of the user that changes an option file tells the user so.
// A value the setter refuses itself leaves it empty.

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
// The run's language becomes `id` only once it is stored.
bool setLanguageId(int id, IniFile::Refusal* refusal = nullptr);
unsigned getSystemTrayEn();
bool setSystemTrayEn(const QString& value, IniFile::Refusal* refusal = nullptr);

// softwarePassword.ini, group PWDCONF
QString getSoftwarePwd();
bool setSoftwarePwd(const QString& digestText, IniFile::Refusal* refusal = nullptr);

// smallMachine.ini, group SMALLM
unsigned getSmallMachineEn();
bool setSmallMachineEn(const QString& value, IniFile::Refusal* refusal = nullptr);
unsigned getSmallMachineReadEn();
bool setSmallMachineReadEn(const QString& value, IniFile::Refusal* refusal = nullptr);
unsigned getSmallMachineCmboxA();
bool setSmallMachineCmboxA(const QString& value, IniFile::Refusal* refusal = nullptr);
unsigned getSmallMachineCmboxC();
bool setSmallMachineCmboxC(const QString& value, IniFile::Refusal* refusal = nullptr);
QString getSmallMachineTimeA();
bool setSmallMachineTimeA(const QString& value, IniFile::Refusal* refusal = nullptr);
QString getSmallMachineTimeB();
bool setSmallMachineTimeB(const QString& value, IniFile::Refusal* refusal = nullptr);
int getSmallMachineTimeC();
bool setSmallMachineTimeC(const QString& value, IniFile::Refusal* refusal = nullptr);
QString getSmallMachineTimeD();
bool setSmallMachineTimeD(const QString& value, IniFile::Refusal* refusal = nullptr);
int getSmallMachineTimeE();
bool setSmallMachineTimeE(const QString& value, IniFile::Refusal* refusal = nullptr);
QString getSmallMachinePath();
bool setSmallMachinePath(const QString& value, IniFile::Refusal* refusal = nullptr);
QString getSmallMachineDirPath();
bool setSmallMachineDirPath(const QString& value, IniFile::Refusal* refusal = nullptr);
// Several keys of the group at once ("EN", "TIMEA", ...), in one change
// of the file: all of them are written or none.
bool setSmallMachineValues(const QList<QPair<QString, QString>>& values, IniFile::Refusal* refusal = nullptr);

// restartSetting.ini: RES/RESEN and one group per remembered device. Device
// keys are device names; "/" in them is stored as ".".
int getResEn();
bool setResEn(unsigned value, IniFile::Refusal* refusal = nullptr);
// A device's connection record: its keys ("DEVNAME", "BAUDRATED", ...)
// and values, in the order they are written.
using ResRecord = QList<QPair<QString, QString>>;
int getResConnEnable(const QString& device);
// RESCONNEN of the device, with the other groups of its endpoint removed,
// and the keys of `record` (those with a value) in the same change: all of
// it is stored or nothing.
bool setResConnEnable(const QString& device, unsigned enable, IniFile::Refusal* refusal = nullptr,
                      const ResRecord& record = ResRecord());
// The keys of `record` with a value into the device's group, in one change
// of the file: all of them or none (the file missing: none).
bool setResDeviceRecord(const QString& device, const ResRecord& record, IniFile::Refusal* refusal = nullptr);
QString getResDevName(const QString& device);
bool setResDevName(const QString& device, const QString& value, IniFile::Refusal* refusal = nullptr);
QString getResDevNickName(const QString& device);
bool setResDevNickName(const QString& device, const QString& value, IniFile::Refusal* refusal = nullptr);
QString getResBaudRate(const QString& device);
bool setResBaudRate(const QString& device, const QString& value, IniFile::Refusal* refusal = nullptr);
QString getResProtocolType(const QString& device);
bool setResProtocolType(const QString& device, const QString& value, IniFile::Refusal* refusal = nullptr);
QString getResSerialNum(const QString& device);
bool setResSerialNum(const QString& device, const QString& value, IniFile::Refusal* refusal = nullptr);
QString getResAddress(const QString& device);
bool setResAddress(const QString& device, const QString& value, IniFile::Refusal* refusal = nullptr);
int getResPort(const QString& device);
bool setResPort(const QString& device, int value, IniFile::Refusal* refusal = nullptr);
QString getResIpHost(const QString& device);
bool setResIpHost(const QString& device, const QString& value, IniFile::Refusal* refusal = nullptr);
QStringList getResGroups();
// Removes a group; true when it is not in the file afterwards (no file
// holds none), false with `refusal` set when the file would not change.
bool removeResGroup(const QString& group, IniFile::Refusal* refusal = nullptr);
// The same for several groups, in one change of the file.
bool removeResGroups(const QStringList& groups, IniFile::Refusal* refusal = nullptr);
// The group a device key is remembered under.
QString resGroupOf(const QString& device);

// Start with the desktop session on or off; RES/RESEN mirrors it. False,
// with the entry as it was, when the entry or RES/RESEN cannot be written
// (`refusal` says which file and why).
bool autoStartSetting(bool on, IniFile::Refusal* refusal = nullptr);

// connProtocol.ini, group CONN: 1 serial Modbus edition, 2 network-card
// edition. The first non-zero edition read stays in force for the run.
int getConnProtocol();
bool setConnProtocol(unsigned edition, IniFile::Refusal* refusal = nullptr);

// Forgets every cached value (tests start from a clean state).
void resetSettingsCaches();
