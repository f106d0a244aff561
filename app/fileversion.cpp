#include "app/fileversion.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

FileVersion FileVersion::of(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    FileVersion version;
    // Only a plain file is opened: a pipe would wait for a writer, or lose
    // what it holds to this reading.
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        version.m_state = Unreadable;
        return version;
    }
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&file)) {
        version.m_state = Unreadable;
        return version;
    }
    version.m_state = Read;
    version.m_hash = hash.result();
    return version;
}

FileVersion FileVersion::ofBytes(const QByteArray& bytes)
{
    FileVersion version;
    version.m_state = Read;
    version.m_hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    return version;
}
