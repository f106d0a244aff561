#pragma once

#include <QString>

// The UPS lock record of one monitored device, kept in memory only.
struct UpsLockInfo {
    QString state;     // "1" unlocked, "2" locked, or empty
    QString lockValue; // the device's 16-bit lock value as decimal text, or empty
};

// The lock map: device name -> UpsLockInfo. GUI thread only.
QString getUpsLockState(const QString& device);
QString getUpsLockPwd(const QString& device);
bool setUpsLockState(const QString& device, const QString& state);
bool setUpsLockPwd(const QString& device, const QString& lockValue);
bool removeUpsLockInfo(const QString& device);

// The bitwise complement of the sum of the text's Latin-1 bytes taken as
// signed 8-bit values. Users keep the low 16 bits as an unsigned number.
int passwordDigest(const QString& password);

// The stored form of a digest: the decimal text of its low 16 bits.
QString passwordDigestText(const QString& password);
