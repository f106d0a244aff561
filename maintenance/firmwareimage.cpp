/*
 * Holds one firmware image file in memory for the burn page. load() first empties the holder, then
 * reads the whole file, and stores the path, bytes, name and type under the mutex only when the
 * read succeeds. Every getter and snapshot() takes the same mutex and returns its field by value.
 * A reader in another thread therefore sees either an empty holder or one complete load.
 */
#include "maintenance/firmwareimage.h"

#include <QFileInfo>

File::File(QObject* parent) : QFile(parent) {}

void File::release()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_path.clear();
    m_image = FirmwareImage();
}

bool File::load(const QString& path)
{
    // Emptying the holder first means a failed load leaves nothing from the previous image.
    release();
    if (isOpen())
        close();
    setFileName(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !open(QIODevice::ReadOnly))
        return false;
    const qint64 size = QFile::size();
    QByteArray bytes;
    if (size > 0 && size <= kMaxImageSize)
        bytes = read(size + 1);
    close();
    // A file that grew or shrank while it was read is refused too.
    if (bytes.isEmpty() || bytes.size() != size)
        return false;

    std::lock_guard<std::mutex> lock(m_mutex);
    m_path = path;
    m_image.bytes = bytes;
    m_image.name = QFileInfo(path).fileName();
    // The type is the first three bytes read as Latin-1, so a file shorter than three bytes gets a
    // shorter type.
    m_image.type = QString::fromLatin1(bytes.left(3));
    return true;
}

QString File::imagePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}

QString File::imageName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image.name;
}

QString File::imageType() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image.type;
}

int File::imageSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image.bytes.size();
}

QByteArray File::imageBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image.bytes;
}

FirmwareImage File::snapshot() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image;
}
