// The SCode export writer of the description loader.

#include "model/deviceinfomgr.h"

#include "app/prompt.h"
#include "app/textdictionary.h"
#include "records/scoderules.h"

#include <QDebug>
#include <QFile>

bool DeviceInfoMgr::saveSCodeFile(const QString& fileName, const EXmlParser::DeviceScodeDataListType& records) const
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug().noquote() << QStringLiteral("---> SCode export to \"%1\" not opened").arg(fileName);
        showPromptBox(QStringLiteral("Scode save file opening failure"));
        return false;
    }
    const QByteArray text = ScodeRules::exportText(records);
    // Closing writes what the file still buffers: a full disk shows there.
    bool written = file.write(text) == text.size();
    file.close();
    written = written && file.error() == QFileDevice::NoError;
    if (!written) {
        qDebug().noquote() << QStringLiteral("---> SCode export to \"%1\" not written: %2").arg(fileName, file.errorString());
        showPromptBox(dictText("导出失败"));
    }
    return written;
}
