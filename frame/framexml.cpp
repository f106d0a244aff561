#include "frame/framexml.h"

#include "model/aesalgorithm.h"

#include <QDomDocument>

bool parseFrameXml(const QByteArray& bytes, QDomDocument& document)
{
    const int length = static_cast<int>(qstrnlen(bytes.constData(), static_cast<uint>(bytes.size())));
    const QString text = QString::fromUtf8(bytes.constData(), length);
    return document.setContent(text);
}

bool frameFlag(const QDomElement& element, const QString& attribute)
{
    return element.attribute(attribute).toInt(nullptr, 10) != 0;
}

bool readEncipheredFrameXml(const QString& path, QDomDocument& document)
{
    return parseFrameXml(AesAlgorithm::Decrypt(path), document);
}
