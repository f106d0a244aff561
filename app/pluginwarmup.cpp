#include "app/pluginwarmup.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

void preloadImagePlugins()
{
    // The eight-byte PNG signature is all the reader looks at: whether it
    // can read is decided before any pixel is decoded.
    QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    QBuffer probe(&signature);
    probe.open(QIODevice::ReadOnly);
    QImageReader reader(&probe, QByteArrayLiteral("png"));
    reader.canRead();
}
