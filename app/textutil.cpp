#include "app/textutil.h"

QString toHexString(int value)
{
    return QString::number(static_cast<quint32>(value), 16).toUpper();
}
