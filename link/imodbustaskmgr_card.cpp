// The network-card requests of the request builder: one form post per
// request kind (link/cardrequest.h holds the kinds, paths and envelope).

#include "link/imodbustaskmgr.h"

#include "app/appcontext.h"
#include "app/programdefaults.h"
#include "link/cardrequest.h"
#include "link/paramcipher.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace ModbusProtocal;
using namespace CardRequest;

namespace {

// Home values are asked for from id 10000, setting values from id 20000.
constexpr int kHomeBase = 10000;
constexpr int kSettingBase = 20000;
// 149 ids from 10000 reach 10148; the short list of 117 stops at 10116.
constexpr int kHomeCount = 149;
constexpr int kHomeShortCount = 117;
// 88 setting ids from 20000 reach 20087.
constexpr int kSettingCount = 88;
// Sent as text in every paged request, first page included.
const QString kPageSize = QStringLiteral("20");

using Fields = IModbusTaskMgr::CardFields;

// Id 10005 gives "2_0_10005".
QString valueKey(int id)
{
    return QStringLiteral("2_0_%1").arg(id);
}

// Position 0 gives "params[0]".
QString indexKey(int i)
{
    return QStringLiteral("params[%1]").arg(i);
}

void addTimePair(Fields& fields, const QString& from, const QString& to)
{
    // The time pair is sent whole or not at all: an empty `from` or `to` leaves both out.
    if (from.isEmpty() || to.isEmpty())
        return;
    fields.insert(QStringLiteral("fromTime"), from);
    fields.insert(QStringLiteral("toTime"), to);
}

void addLevels(Fields& fields, const QStringList& levels)
{
    // Keys follow the list order, "level[0]" for the first entry, and an empty list adds no key.
    for (int i = 0; i < levels.size(); ++i)
        fields.insert(QStringLiteral("level[%1]").arg(i), levels.at(i));
}

// The fixed fields of the UPS data requests.
Fields upsFields(const QString& mode)
{
    return {{QStringLiteral("action"), QStringLiteral("sts")},
            {QStringLiteral("devId"), QStringLiteral("0")},
            {QStringLiteral("mode"), mode},
            {QStringLiteral("tab"), QStringLiteral("0")}};
}

Fields upsGroups(const QStringList& groups)
{
    Fields fields = upsFields(QStringLiteral("para"));
    for (const QString& group : groups)
        fields.insert(QStringLiteral("groupList[%1]").arg(group), QStringLiteral("0"));
    return fields;
}

Fields actionAll()
{
    return {{QStringLiteral("action"), QStringLiteral("all")}};
}

Fields homeValues(const QList<int>& ids)
{
    Fields fields = actionAll();
    // Position i of the list fills params[i]: {20007} gives params[0] = "2_0_20007".
    for (int i = 0; i < ids.size(); ++i)
        fields.insert(indexKey(i), valueKey(ids.at(i)));
    return fields;
}

} // namespace

std::optional<IModbusTaskMgr::CardProfile> IModbusTaskMgr::cardProfile() const
{
    EXmlParser::DeviceProfile profile;
    // Returns nothing when the application context has no profile for this device name; callers
    // then skip the token, the page info or the card id.
    if (!AppContext::instance().getDeviceProfile(m_deviceName, profile))
        return std::nullopt;
    return CardProfile{profile.cardInfo.cardToken, profile.cardInfo.cardId, profile.cardInfo.cardPageText};
}

IModbusTaskMgr::Task IModbusTaskMgr::cardTask(int kind, const QString& path, const CardFields& fields,
                                              bool withToken) const
{
    ModbTaskStruct task;
    task.deviceName = m_deviceName;
    task.funcCode = static_cast<quint8>(kind);
    task.params = fields;
    task.url = cardUrl(m_hostAddress, path);
    // cardUrl gives an empty text for a host it does not accept, and the request is refused before
    // any token is looked up.
    if (task.url.isEmpty()) {
        refuse(QStringLiteral("card address \"%1\" is not an IP address or host name").arg(m_hostAddress));
        return std::nullopt;
    }
    if (withToken) {
        // When the profile is missing, the request is still built, but without a token.
        if (const auto profile = cardProfile())
            task.token = profile->token;
    }
    return task;
}

IModbusTaskMgr::Task IModbusTaskMgr::indexListTask(int kind, int base, int count) const
{
    Fields fields = actionAll();
    // Asks for consecutive ids from `base`: 20000 with 88 gives params[0] = "2_0_20000" through
    // params[87] = "2_0_20087". Every kind posts to the home path.
    for (int i = 0; i < count; ++i)
        fields.insert(indexKey(i), valueKey(base + i));
    return cardTask(kind, kHomePath, fields, false);
}

QString IModbusTaskMgr::settingsEditDocument(const CardFields& idToValue, const std::optional<QString>& cardId)
{
    QJsonArray ids;
    QJsonArray values;
    // The map is walked in its key order, compared as text, so ids and values stay paired position
    // by position: "10" comes before "9".
    for (auto it = idToValue.cbegin(); it != idToValue.cend(); ++it) {
        ids.append(it.key());
        values.append(it.value());
    }
    QJsonObject document{{QStringLiteral("id"), ids}, {QStringLiteral("val"), values}};
    if (cardId)
        document.insert(QStringLiteral("sn"), *cardId);
    return QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented));
}

QString IModbusTaskMgr::loginDigest()
{
    const QString text = ProgramDefaults::value(QStringLiteral("Card/LoginText"));
    if (text.isEmpty())
        return {};
    // toHex yields lower-case hex digits, and the text is hashed as UTF-8.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

IModbusTaskMgr::Task IModbusTaskMgr::createDeviceMgtTask() const
{
    return cardTask(DeviceList, kDeviceMgtPath, actionAll(), false);
}

IModbusTaskMgr::Task IModbusTaskMgr::createDataIndexTask(const QString& from, const QString& to) const
{
    // The first page is asked for with curPage 1 and an empty info field. Later pages carry the
    // page info the profile holds.
    Fields fields{{QStringLiteral("action"), QStringLiteral("all")},
                  {QStringLiteral("curPage"), QStringLiteral("1")},
                  {QStringLiteral("pageSize"), kPageSize},
                  {QStringLiteral("info"), QString()},
                  {QStringLiteral("devType"), QStringLiteral("2")}};
    addTimePair(fields, from, to);
    return cardTask(DataLogPage, kDataPath, fields, false);
}

IModbusTaskMgr::Task IModbusTaskMgr::createDataIndexPageTask(int page, const QString& from, const QString& to) const
{
    Fields fields{{QStringLiteral("action"), QStringLiteral("page")},
                  {QStringLiteral("curPage"), QString::number(page)},
                  {QStringLiteral("pageSize"), kPageSize},
                  {QStringLiteral("devType"), QStringLiteral("2")}};
    addTimePair(fields, from, to);
    // Without a profile the info field is left out, not sent empty.
    if (const auto profile = cardProfile())
        fields.insert(QStringLiteral("info"), profile->pageInfo);
    return cardTask(DataLogPage, kDataPath, fields, true);
}

IModbusTaskMgr::Task IModbusTaskMgr::createCurAlarmTask() const
{
    return cardTask(CurrentAlarms, kCurAlarmPath, actionAll(), true);
}

IModbusTaskMgr::Task IModbusTaskMgr::createUpsStatusTask() const
{
    return cardTask(UpsStatus, kUpsPath, upsFields(QStringLiteral("sts")), false);
}

IModbusTaskMgr::Task IModbusTaskMgr::createUpsParaTask() const
{
    // Each of these six group names becomes a groupList key through upsGroups.
    const QStringList groups = {QStringLiteral("旁路状态"), QStringLiteral("输入状态"), QStringLiteral("输出状态"),
                                QStringLiteral("负载状态"), QStringLiteral("电池状态"), QStringLiteral("系统信息")};
    return cardTask(UpsDataGroups, kUpsPath, upsGroups(groups), false);
}

IModbusTaskMgr::Task IModbusTaskMgr::createUpsSinglePhaseParaTask() const
{
    const QStringList groups = {QStringLiteral("单项数据"), QStringLiteral("系统信息")};
    return cardTask(UpsDataGroups, kUpsPath, upsGroups(groups), false);
}

IModbusTaskMgr::Task IModbusTaskMgr::createUpsThreePhaseParaTask() const
{
    const QStringList groups = {QStringLiteral("三项数据"), QStringLiteral("状态信息"), QStringLiteral("系统信息")};
    return cardTask(UpsDataGroups, kUpsPath, upsGroups(groups), false);
}

IModbusTaskMgr::Task IModbusTaskMgr::createUpsEditTask(const CardFields& idToValue) const
{
    // Without a key no document is built, and the edit is refused.
    const QString key = ParamCipher::settingsEditKey();
    if (key.isEmpty()) {
        refuse(QStringLiteral("no key for the settings edit"));
        return std::nullopt;
    }
    const auto profile = cardProfile();
    // "sn" is added only when the device has a profile. The card id itself may still be empty.
    const QString document =
        settingsEditDocument(idToValue, profile ? std::optional<QString>(profile->cardId) : std::nullopt);
    QString cipher = ParamCipher::encode(document, key, 0);
    if (cipher.isEmpty()) {
        refuse(QStringLiteral("the settings edit could not be enciphered"));
        return std::nullopt;
    }
    // A plain '+' in a form body is read as a space, so each one is sent escaped.
    cipher.replace(QLatin1Char('+'), QLatin1String("%2B"));
    const Fields fields{{QStringLiteral("action"), QStringLiteral("edit")},
                        {QStringLiteral("devId"), QStringLiteral("0")},
                        {QStringLiteral("encryMark"), QStringLiteral("1")},
                        {QStringLiteral("params"), cipher}};
    return cardTask(SettingsEdit, kUpsPath, fields, true);
}

IModbusTaskMgr::Task IModbusTaskMgr::createHomeIndexTask() const
{
    return indexListTask(HomeValues, kHomeBase, kHomeCount);
}

IModbusTaskMgr::Task IModbusTaskMgr::createHomeIndexShortTask() const
{
    return indexListTask(HomeValues, kHomeBase, kHomeShortCount);
}

IModbusTaskMgr::Task IModbusTaskMgr::createUpsIndexTask(const CardFields& extra) const
{
    // The base id is asked for as vidList[0]. Extra fields are inserted afterwards, so an extra
    // field with the same key replaces the default.
    Fields fields{{QStringLiteral("action"), QStringLiteral("sts")},
                  {QStringLiteral("devId"), QStringLiteral("0")},
                  {QStringLiteral("mode"), QStringLiteral("index")},
                  {QStringLiteral("vidList[0]"), QString::number(kHomeBase)}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        fields.insert(it.key(), it.value());
    return cardTask(HomeValues, kUpsPath, fields, false);
}

IModbusTaskMgr::Task IModbusTaskMgr::createSettingIndexTask() const
{
    return indexListTask(SettingValues, kSettingBase, kSettingCount);
}

IModbusTaskMgr::Task IModbusTaskMgr::createCardKindTask(const CardFields& extra) const
{
    // Asks for the single setting id 20007 on the home path. Extra fields can replace equal keys,
    // params[0] and action included.
    Fields fields = homeValues({kSettingBase + 7});
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        fields.insert(it.key(), it.value());
    return cardTask(SettingValues, kHomePath, fields, false);
}

IModbusTaskMgr::Task IModbusTaskMgr::createDataDownloadTask(const QString& from, const QString& to) const
{
    Fields fields{{QStringLiteral("action"), QStringLiteral("download")}, {QStringLiteral("devType"), QStringLiteral("2")}};
    addTimePair(fields, from, to);
    return cardTask(DataLogFile, kDataPath, fields, true);
}

IModbusTaskMgr::Task IModbusTaskMgr::createUpsModuleTask(const int& module) const
{
    const Fields fields{{QStringLiteral("action"), QStringLiteral("mod")},
                        {QStringLiteral("devId"), QStringLiteral("0")},
                        {QStringLiteral("modId"), QString::number(module - 1)}};
    return cardTask(ModuleData, kUpsPath, fields, true);
}

IModbusTaskMgr::Task IModbusTaskMgr::createAboutTask() const
{
    return cardTask(About, kAboutPath, actionAll(), false);
}

IModbusTaskMgr::Task IModbusTaskMgr::createLoginTask() const
{
    const QString user = ProgramDefaults::value(QStringLiteral("Card/LoginUser"));
    const QString digest = loginDigest();
    // Both the user and the password digest must come from the defaults file; with either one
    // missing, the login is refused.
    if (user.isEmpty() || digest.isEmpty()) {
        refuse(QStringLiteral("no card login in the defaults file"));
        return std::nullopt;
    }
    Fields fields = actionAll();
    fields.insert(QStringLiteral("user"), user);
    fields.insert(QStringLiteral("password"), digest);
    return cardTask(Login, kLoginPath, fields, true);
}

IModbusTaskMgr::Task IModbusTaskMgr::createHomeSinglePhaseTask() const
{
    return cardTask(SinglePhaseHome, kHomePath, homeValues({1002, 10000, 10012, 10015}), false);
}

IModbusTaskMgr::Task IModbusTaskMgr::createHomeThreePhaseTask() const
{
    return cardTask(ThreePhaseHome, kHomePath, homeValues({10000, 10016, 10037, 10049, 10051, 10055, 10056}), false);
}

IModbusTaskMgr::Task IModbusTaskMgr::createCurAlarmPollTask() const
{
    return cardTask(CurrentAlarmsPoll, kCurAlarmPath, actionAll(), true);
}

IModbusTaskMgr::Task IModbusTaskMgr::createHisAlarmDownloadTask(const QString& from, const QString& to,
                                                                const QStringList& levels) const
{
    Fields fields{{QStringLiteral("action"), QStringLiteral("download")}, {QStringLiteral("devType"), QStringLiteral("2")}};
    addTimePair(fields, from, to);
    addLevels(fields, levels);
    return cardTask(AlarmHistoryFile, kHisAlarmPath, fields, true);
}

IModbusTaskMgr::Task IModbusTaskMgr::createHisAlarmTask(const QString& from, const QString& to,
                                                        const QStringList& levels) const
{
    // The first page has no token and an empty info field. Its time pair and levels shape the
    // pages that follow.
    Fields fields{{QStringLiteral("action"), QStringLiteral("all")},
                  {QStringLiteral("curPage"), QStringLiteral("1")},
                  {QStringLiteral("pageSize"), kPageSize},
                  {QStringLiteral("devType"), QStringLiteral("2")},
                  {QStringLiteral("info"), QString()}};
    addTimePair(fields, from, to);
    addLevels(fields, levels);
    return cardTask(AlarmHistoryPage, kHisAlarmPath, fields, false);
}

IModbusTaskMgr::Task IModbusTaskMgr::createHisAlarmPageTask(int page) const
{
    // A later page sends no time pair and no levels, only the page number and the page info from
    // the profile, with the token.
    Fields fields{{QStringLiteral("action"), QStringLiteral("page")},
                  {QStringLiteral("curPage"), QString::number(page)},
                  {QStringLiteral("pageSize"), kPageSize}};
    if (const auto profile = cardProfile())
        fields.insert(QStringLiteral("info"), profile->pageInfo);
    return cardTask(AlarmHistoryPage, kHisAlarmPath, fields, true);
}
