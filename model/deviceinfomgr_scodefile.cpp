// The SCode export writer of the description loader.

#include "model/deviceinfomgr.h"

#include "app/prompt.h"
#include "app/textdictionary.h"
#include "app/wholefile.h"
#include "records/scoderules.h"

#include <QDebug>

bool DeviceInfoMgr::saveSCodeFile(const QString& fileName, const EXmlParser::DeviceScodeDataListType& records) const
{
    // The whole file or, where it cannot be written, what the name held.
    const WholeFile::Result result = WholeFile::write(fileName, ScodeRules::exportText(records));
    if (result.outcome == WholeFile::Result::NotOpened) {
        qDebug().noquote()
            << QStringLiteral("---> SCode export to \"%1\" not opened: %2").arg(fileName, result.problem);
        showPromptBox(QStringLiteral("Scode save file opening failure"));
    } else if (result.outcome == WholeFile::Result::NotWritten) {
        qDebug().noquote()
            << QStringLiteral("---> SCode export to \"%1\" not written: %2").arg(fileName, result.problem);
        showPromptBox(dictText("导出失败"));
    }
    return result.written();
}
