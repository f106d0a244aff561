/*
 * Routes each card answer by request kind to its decoder, and holds the decoders of the identity
 * answers plus the JSON helpers the other decoders share. Every JSON answer goes through
 * readObject. The decoders then store what they read in the AppContext singleton (card token,
 * version, protocol, run info) and emit a message-bus signal when a bus exists.
 * publishDeviceCleared writes an emptied run info, alarm state and module list for a device and
 * emits the signals a fresh answer would.
 */
#include "decode/snmpdataparser.h"

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "link/cardrequest.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVector>

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ in address-sanitizer builds and Clang reports it through
// __has_feature, so both are checked.
#define UPS_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The __has_feature test sits in its own #if, so a preprocessor without __has_feature never has to
// evaluate the call.
#define UPS_LEAK_CHECKER 1
#endif
#endif
#ifdef UPS_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

using namespace EXmlParser;

namespace {

// The module list of an emptied device: one empty text per module value.
constexpr int kClearedModuleTexts = 74;
// Written as the run info's upsVersion when a device is cleared.
const QString kClearedVersion = QStringLiteral("00.000.000");

// Answers of the identity kinds that are no JSON object are dropped with
// one diagnostic line.
void logNotAnObject(const char* answer, const QString& deviceName)
{
    qWarning().noquote() << QStringLiteral("---> %1 answer of %2 is not a JSON object, ignored")
                                .arg(QLatin1String(answer), deviceName);
}

// Only the values are emptied; groups and items stay, so the section keeps its layout.
void clearValues(VisualDataSection& section)
{
    for (VisualDataGroup& group : section.groups) {
        for (RegisterValueInfo& item : group.items)
            item.value.clear();
    }
}

} // namespace

// cardProtocolNames is indexed by the "proto" number and cardModelNames by the model code, whose
// entry 0 is an empty text.
SnmpDataParser::SnmpDataParser(QObject* parent)
    : QObject(parent)
    , cardProtocolNames{QStringLiteral("VYZN33D"), QStringLiteral("VYKV31D"), QStringLiteral("QLC1"),
                        QStringLiteral("QLC3")}
    , cardModelNames{QString(),
                     QStringLiteral("ZNX(10-600KVA)"),
                     QStringLiteral("ZN(10-200kVA)"),
                     QStringLiteral("KV33(40-200kVA)"),
                     QStringLiteral("KVX33(10-40kVA)"),
                     QStringLiteral("KV33(10-30kVA)"),
                     QStringLiteral("KV31(10-20kVA)"),
                     QStringLiteral("KV11(6-20kVA)"),
                     QStringLiteral("KV11(1-3kVA)"),
                     QStringLiteral("KVX31/11(6-20kVA)"),
                     QStringLiteral("ZND31(5-20kVA)"),
                     QStringLiteral("ZND33(60-1000kVA)"),
                     QStringLiteral("KV11C(1-3KVA)"),
                     QStringLiteral("KVD33(10-40KVA)"),
                     QStringLiteral("KPD(30-40KVA)")}
{
}

SnmpDataParser::~SnmpDataParser() = default;

bool SnmpDataParser::readObject(const QString& body, QJsonObject& out)
{
#ifdef UPS_LEAK_CHECKER
    // Qt 5.15's JSON parser loses the earlier value of a member that an
    // object holds twice when that value is an array or an object (a few
    // bytes per such member). The loss is the library's; the leak checker
    // of the sanitizer builds is told not to report it.
    __lsan::ScopedDisabler libraryLeak;
#endif
    // Invalid JSON yields a null document, and a top-level array is no object, so both end in
    // false with out untouched.
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    if (!document.isObject())
        return false;
    out = document.object();
    return true;
}

// Example with prefix "2_0_", first 20000 and last 20100: "2_0_20061" gives id 20061, while
// "2_0_020061", "2_0_", "2_0_20x" and "2_0_30000" are dropped.
SnmpDataParser::CardValues SnmpDataParser::valuesById(const QJsonObject& list, const QString& prefix, int first,
                                                      int last)
{
    CardValues values;
    for (auto it = list.constBegin(); it != list.constEnd(); ++it) {
        const QString& name = it.key();
        if (!name.startsWith(prefix))
            continue;
        // The id as the card writes it: decimal digits without a leading zero.
        const QStringRef digits = name.midRef(prefix.size());
        // At most nine digits keep the id within int (999999999 < 2^31), and refusing leading
        // zeros means no two member names give the same id.
        if (digits.isEmpty() || digits.size() > 9 || (digits.size() > 1 && digits.at(0) == QLatin1Char('0')))
            continue;
        bool allDigits = true;
        for (QChar c : digits)
            allDigits = allDigits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!allDigits)
            continue;
        const int id = digits.toInt();
        if (id >= first && id <= last)
            values.byId.insert(id, it.value());
    }
    return values;
}

bool SnmpDataParser::readParams(const QString& body, QJsonObject& params)
{
    // Cleared first, so a rejected answer leaves params empty rather than holding an earlier
    // answer's values.
    params = QJsonObject();
    QJsonObject answer;
    if (!readObject(body, answer) || !answer.contains(QStringLiteral("data")))
        return false;
    // A "data" that is no object turns into an empty object here, which then fails the "params"
    // check.
    const QJsonObject data = answer.value(QStringLiteral("data")).toObject();
    if (!data.contains(QStringLiteral("params")))
        return false;
    params = data.value(QStringLiteral("params")).toObject();
    return true;
}

bool SnmpDataParser::readAlarmList(const QString& body, QJsonValue& list)
{
    QJsonObject answer;
    if (!readObject(body, answer) || !answer.contains(QStringLiteral("data")))
        return false;
    const QJsonObject data = answer.value(QStringLiteral("data")).toObject();
    if (!data.contains(QStringLiteral("alarmList")))
        return false;
    // The value is returned whatever its JSON type; whether it is a list is not checked here.
    list = data.value(QStringLiteral("alarmList"));
    return true;
}

void SnmpDataParser::dispatchReply(const QString& deviceName, const quint8& kind, const QString& body)
{
    using namespace CardRequest;
    switch (kind) {
    case DeviceList:
        decodeDeviceListReply(deviceName, body);
        break;
    case DataLogPage:
        decodeDataLogPageReply(deviceName, body);
        break;
    case CurrentAlarms:
        decodeCurrentAlarmsReply(deviceName, body);
        break;
    case UpsDataGroups:
        decodeModeDataReply(deviceName, body);
        break;
    case HomeValues:
        decodeHomeValuesReply(deviceName, body);
        break;
    case SettingValues:
        decodeSettingValuesReply(deviceName, body);
        break;
    case DataLogFile:
        announceDataFile(deviceName, body);
        break;
    case ModuleData:
        decodeModuleDataReply(deviceName, body);
        break;
    case About:
        decodeAboutReply(deviceName, body);
        break;
    case Login:
        decodeLoginReply(deviceName, body);
        break;
    case SinglePhaseHome:
        decodeSinglePhaseHomeReply(deviceName, body);
        break;
    case ThreePhaseHome:
        decodeThreePhaseHomeReply(deviceName, body);
        break;
    case CurrentAlarmsPoll:
        decodeAlarmPollReply(deviceName, body);
        break;
    case AlarmHistoryFile:
        announceAlarmHistoryFile(deviceName, body);
        break;
    case AlarmHistoryPage:
        decodeAlarmHistoryPageReply(deviceName, body);
        break;
    default: // UPS status and settings edit answers are not read
        break;
    }
}

void SnmpDataParser::decodeLoginReply(const QString& deviceName, const QString& body)
{
    QJsonObject answer;
    if (!readObject(body, answer)) {
        qWarning().noquote() << QStringLiteral("--->JSON is not an object!");
        return;
    }
    const QJsonObject data = answer.value(QStringLiteral("data")).toObject();
    QString token;
    // Only a member named exactly "token" is taken; when there is none, or it is no text, the
    // token stays empty and the empty text is still passed to setCardToken.
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        if (it.key() == QLatin1String("token"))
            token = it.value().toString();
    }
    // The token travels back in our headers: one the headers cannot carry
    // is not kept (and not printed).
    if (!token.isEmpty() && !CardRequest::isUsableToken(token)) {
        qWarning().noquote() << QStringLiteral("---> login answer of %1: token not usable, not kept").arg(deviceName);
        token.clear();
    }
    AppContext::instance().setCardToken(deviceName, token);
}

void SnmpDataParser::decodeAboutReply(const QString& deviceName, const QString& body)
{
    QJsonObject answer;
    if (!readObject(body, answer)) {
        logNotAnObject("about", deviceName);
        return;
    }
    const QJsonObject data = answer.value(QStringLiteral("data")).toObject();
    QString version;
    QString id;
    // Missing members or non-text values leave version or id empty.
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        if (it.key() == QLatin1String("version"))
            version = it.value().toString();
        else if (it.key() == QLatin1String("id"))
            id = it.value().toString();
    }
    AppContext& context = AppContext::instance();
    DeviceProfile profile;
    // A device without a profile gets nothing: neither run info nor card version is stored, and no
    // signal is emitted.
    if (!context.getDeviceProfile(deviceName, profile))
        return;
    profile.runInfo.deviceName = deviceName;
    profile.runInfo.upsVersion = version;
    // profile is a copy; only its run info, with the new deviceName and upsVersion, is written
    // back.
    context.setDeviceRunInfo(profile.runInfo);
    context.setCardVersion(deviceName, id);
    if (CMessageBus* bus = context.messageBus())
        emit bus->sigGetUpsDevZEVVer(deviceName);
}

void SnmpDataParser::decodeDeviceListReply(const QString& deviceName, const QString& body)
{
    QJsonObject answer;
    if (!readObject(body, answer)) {
        logNotAnObject("device list", deviceName);
        return;
    }
    if (!answer.contains(QStringLiteral("data")))
        return;
    const QJsonObject data = answer.value(QStringLiteral("data")).toObject();
    if (!data.contains(QStringLiteral("devList")))
        return;
    const QJsonArray devices = data.value(QStringLiteral("devList")).toArray();
    // The first object with a "proto" member decides, and the loop returns after it, so later
    // devices are not read. A non-numeric proto reads as 0, and a proto outside 0 to 3 gets an
    // empty designation from value().
    for (const QJsonValue& device : devices) {
        if (!device.isObject() || !device.toObject().contains(QStringLiteral("proto")))
            continue;
        const int proto = device.toObject().value(QStringLiteral("proto")).toInt();
        AppContext& context = AppContext::instance();
        context.setCardProto(deviceName, proto);
        context.setCardProtoName(deviceName, cardProtocolNames.value(proto));
        if (CMessageBus* bus = context.messageBus())
            emit bus->sigSNMPUseProtoValParser(deviceName, proto);
        return;
    }
}

void SnmpDataParser::publishDeviceCleared(const QString& deviceName)
{
    AppContext& context = AppContext::instance();
    DeviceProfile profile;
    if (!context.getDeviceProfile(deviceName, profile))
        return;
    DeviceRunInfo& run = profile.runInfo;
    // The other members of runInfo are left as they were, except deviceName and upsVersion below.
    for (VisualDataSection* section : {&run.byPass, &run.battery, &run.mainRoad, &run.output})
        clearValues(*section);
    run.deviceName = deviceName;
    run.upsVersion = kClearedVersion;
    context.setDeviceRunInfo(run);

    CMessageBus* bus = context.messageBus();
    if (bus) {
        // Sent after the emptied run info is stored, so a receiver that reads the device's run
        // info at this point sees the cleared values.
        QVector<uint16> noRegisters;
        emit bus->sigVisualDataParser(deviceName, noRegisters);
    }
    context.clearDeviceAlarmState(deviceName);
    // The profile copy's statusTable only supplies the name here; the profile itself is not
    // written back again.
    profile.statusTable.deviceName = deviceName;
    QStringList emptyModule;
    emptyModule.reserve(kClearedModuleTexts);
    for (int i = 0; i < kClearedModuleTexts; ++i)
        emptyModule << QString();
    context.setDeviceModuleList(profile.statusTable.deviceName, emptyModule);

    bus = context.messageBus();
    if (bus) {
        emit bus->sigGetUpsDevZEVVer(deviceName);
        emit bus->sigModuleDataParser(deviceName);
        // The alarm signal carries an empty list with the "Clear" action, and the status signal is
        // sent once each for the main and the unit status.
        emit bus->sigAlarmInfo(deviceName, QStringList(), QStringLiteral("Clear"));
        emit bus->sigStatusDataParser(deviceName, QStringLiteral("MainStatus"));
        emit bus->sigStatusDataParser(deviceName, QStringLiteral("UnitStatus"));
    }
}
