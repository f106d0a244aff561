// Any text as a description file: every description reader must accept
// whatever the XML parser makes of it (a document that does not parse
// reaches the readers as a null element) and keep its promises: the SCode
// groups of a model come in table order, a fault-wave layout is either
// refused (fresh) or usable, and a reader given nothing reads nothing.
#include "model/devicecommandxmlparser.h"
#include "model/devicehistorylogxmlparser.h"
#include "model/devicescodelogxmlparser.h"
#include "model/devicesettingxmlparser.h"
#include "model/devicestatusxmlparser.h"
#include "model/devicevertifyxmlparser.h"
#include "model/devicevisualdataxmlparser.h"
#include "model/faultwavesettingxmlparser.h"

#include <QDomDocument>

#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkWave(const EXmlParser::FaultWaveInfo& info)
{
    if (info.name.isEmpty()) {
        check(info == EXmlParser::FaultWaveInfo());
        return;
    }
    check(info.WaveNums > 0 && info.ByteNumPerWave > 0 && info.ZoomInFactor > 0);
    check(info.blockCount() >= 0);
}

void readAll(const QDomElement& root)
{
    const bool hasChildren = root.hasChildNodes();

    DeviceStatusXmlParser status;
    check(status.parse(root) == hasChildren);
    QList<EXmlParser::StatusInfo> items;
    status.getStatusInfos(items);
    for (const EXmlParser::StatusInfo& item : items)
        check(item.value == 100 && !item.optionList.isEmpty());

    DeviceVertifyXmlParser vertify;
    check(vertify.parse(root) == hasChildren);

    DeviceSettingXmlParser settings;
    check(settings.parse(root) == hasChildren);
    QList<EXmlParser::SettingInfo> system;
    settings.getSystemSettingInfos(system);
    for (const EXmlParser::SettingInfo& item : system)
        check(item.value.isEmpty() && item.rawValue == 0 && !item.optionList.isEmpty());

    DeviceHistoryLogXmlParser history;
    check(history.parse(root) == hasChildren);

    DeviceVisualDataXmlParser visual;
    check(visual.parse(root) == hasChildren);

    DeviceCommandXmlParser commands;
    check(commands.parse(root) == hasChildren);

    FaultWaveSettingXmlParser waves;
    check(waves.parse(root) == hasChildren);
    EXmlParser::FaultWaveInfo rectify;
    EXmlParser::FaultWaveInfo inverter;
    waves.getRectifyInfo(rectify);
    waves.getInverterInfo(inverter);
    checkWave(rectify);
    checkWave(inverter);

    DeviceSCodeLogXmlParser scode;
    check(scode.parse(root) == hasChildren);
    EXmlParser::SCodeLogTable table;
    scode.getSCodeLogTable(table);
    const QStringList& order = EXmlParser::scodeLogGroupNames();
    for (const EXmlParser::SCodeLogModel& model : qAsConst(table)) {
        int last = 0;
        for (const EXmlParser::SCodeLogGroup& group : model) {
            const int position = order.indexOf(group.name);
            check(position >= last);
            last = position;
            for (const EXmlParser::SCodeLogItem& item : group.items)
                check(!item.option.isEmpty());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = (qInstallMessageHandler(quiet), true);
    (void)installed;
    // The loader hands the deciphered bytes over as UTF-8 text.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    QDomDocument document;
    document.setContent(text, false);
    readAll(document.documentElement());
    return 0;
}
