#include "model/descriptionxml.h"

#include "model/aesalgorithm.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QObject>

QStringList listAttribute(const QDomElement& element, const QString& name)
{
    return element.attribute(name).split(QLatin1Char(','), Qt::KeepEmptyParts);
}

int intAttribute(const QDomElement& element, const QString& name)
{
    bool ok = false;
    const int value = element.attribute(name).toInt(&ok, 10);
    return ok ? value : 0;
}

bool readDescriptionDocument(const QString& path, QDomDocument& document)
{
    document = QDomDocument();
    QString problem;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        const QByteArray plain = AesAlgorithm::decryptBytes(file.readAll(), AesAlgorithm::programKey(), &problem);
        file.close();
        if (problem.isEmpty() && plain.isEmpty())
            problem = QStringLiteral("no content");
        QString error;
        int line = 0;
        int column = 0;
        if (problem.isEmpty() && !document.setContent(QString::fromUtf8(plain), false, &error, &line, &column))
            problem = QStringLiteral("not XML: %1 (line %2, column %3)").arg(error).arg(line).arg(column);
    }
    if (problem.isEmpty())
        return true;
    document = QDomDocument();
    if (problem.startsWith(QLatin1String("--->")))
        problem.remove(0, 4);
    qWarning().noquote() << QStringLiteral("--->%1: %2").arg(QObject::tr("打开%1路径失败").arg(path), problem);
    return false;
}
