/*
 * Keeps each device's lock state and lock value in one map built on first use: getters give empty
 * text for an unknown device without adding it, and setters always return true.
 */
#include "app/lockmap.h"

#include <QMap>

namespace {

QMap<QString, UpsLockInfo>& lockMap()
{
    static QMap<QString, UpsLockInfo> map;
    return map;
}

} // namespace

QString getUpsLockState(const QString& device)
{
    return lockMap().value(device).state;
}

QString getUpsLockPwd(const QString& device)
{
    return lockMap().value(device).lockValue;
}

bool setUpsLockState(const QString& device, const QString& state)
{
    lockMap()[device].state = state;
    return true;
}

bool setUpsLockPwd(const QString& device, const QString& lockValue)
{
    lockMap()[device].lockValue = lockValue;
    return true;
}

bool removeUpsLockInfo(const QString& device)
{
    return lockMap().remove(device) > 0;
}

// For "AB" the sum is 131 and the digest is -132, whose low 16 bits read "65404"; bytes from 0x80
// up count as negative.
int passwordDigest(const QString& password)
{
    const QByteArray bytes = password.toLatin1();
    int sum = 0;
    for (char c : bytes)
        sum += static_cast<signed char>(c);
    return ~sum;
}

QString passwordDigestText(const QString& password)
{
    return QString::number(static_cast<quint16>(passwordDigest(password)));
}
