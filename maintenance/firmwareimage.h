#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <mutex>

// A firmware image as one update run uses it: its bytes, the file name
// (without folders) that goes into the transfer's header block, and its
// type, the first three bytes ("REC" rectifier, "INV" inverter).
struct FirmwareImage {
    QByteArray bytes;
    QString name;
    QString type;
};

// The image holder of the firmware-burn page: loads a whole image file and
// keeps its path, name, type, size and bytes until the next load.
//
// A load first releases the image it held; it fails (and the holder stays
// empty) when the file cannot be opened or read, is empty, or is larger
// than kMaxImageSize. The file dialog belongs to the page: the holder is
// given a path.
//
// The page loads in the GUI thread while the update worker may read the
// holder in its own thread: every access takes the holder's lock, and a run
// works on its own copy (snapshot()), so a load during a run changes
// nothing that the run sends.
class File : public QFile
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxImageSize = 16 * 1024 * 1024;

    explicit File(QObject* parent = nullptr);

    bool load(const QString& path);

    QString imagePath() const;
    QString imageName() const;
    QString imageType() const;
    int imageSize() const;
    QByteArray imageBytes() const;
    FirmwareImage snapshot() const;

private:
    void release();

    mutable std::mutex m_mutex;
    QString m_path;
    FirmwareImage m_image;
};

Q_DECLARE_METATYPE(File*)
