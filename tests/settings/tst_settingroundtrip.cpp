// Every setting item of the sample description set, decoded by the reply
// decoders from register values it can hold and written back by the
// register-write builder, gives the very registers again: serial models
// through the Modbus decoder, card models through the card decoder.

#include "settings/registerwritebuilder.h"

#include "../decode/cardreplysupport.h"
#include "../decode/decodesupport.h"
#include "decode/modbusdataparser.h"
#include "model/devicesettingxmlparser.h"

#include <QDir>
#include <QDomDocument>
#include <QSettings>
#include <QTime>
#include <QtTest>

using namespace EXmlParser;

namespace {

const QString kDescriptions = QStringLiteral(UPS_SOURCE_ROOT) + "/resources/config/DeviceInfoMgr";

struct SampleModel {
    QString name;
    QString settingFile;
    bool card = false;
};

// The models of the sample index files that have setting descriptions.
QList<SampleModel> sampleModels()
{
    QList<SampleModel> models;
    for (const QString& file : QDir(kDescriptions).entryList({"*.conf"}, QDir::Files, QDir::Name)) {
        QSettings index(kDescriptions + "/" + file, QSettings::IniFormat);
        index.setIniCodec("UTF-8");
        const QString setting = index.value("DeviceInfo/SettingInfo").toString();
        if (!setting.isEmpty())
            models << SampleModel{index.value("DeviceInfo/Name").toString(), setting, file.startsWith("SNMP_")};
    }
    return models;
}

bool readSettingTable(const QString& file, DeviceSettingTable& table)
{
    QFile source(kDescriptions + "/DeviceSettingInfo/" + file);
    QDomDocument document;
    if (!source.open(QIODevice::ReadOnly) || !document.setContent(&source))
        return false;
    DeviceSettingXmlParser reader;
    if (!reader.parse(document.documentElement()))
        return false;
    reader.getSystemSettingInfos(table.systemSettings);
    reader.getBatterySettings(table.batteryGroups);
    reader.getRatedSettingInfos(table.ratedSettings);
    reader.getUpsSettingInfos(table.upsSettings);
    reader.getInputContacts(table.inputContacts);
    reader.getOutputContacts(table.outputContacts);
    reader.getASInputContacts(table.asInputContacts);
    reader.getASOutputContacts(table.asOutputContacts);
    return true;
}

// What the device holds: values each register's items can hold (a BCD
// clock, BCD times of day, four decimal digits per half of the serial
// number), anything else for the other registers.
quint16 registerValue(int reg)
{
    switch (reg) {
    case 308: return 1234;
    case 309: return 5678;
    case 424: return 0x1542; // second 15, minute 42
    case 425: return 0x0619; // hour 06, day 19
    case 426: return 0x0731; // July 2031
    case 489: return 0x0730;
    case 490: return 0x1745;
    case 491: return 0x2359;
    default: return static_cast<quint16>((reg * 40503u) ^ 0x5A5Au);
    }
}

QVector<quint16> registerBlock(int first, int count)
{
    QVector<quint16> regs;
    for (int reg = first; reg < first + count; ++reg)
        regs << registerValue(reg);
    return regs;
}

// A time of day goes back the way the battery form writes it: BCD hour and
// minute. A value that is no time of day (the card keeps those registers
// as numbers) stays as it is.
SettingInfo asCollected(SettingInfo item)
{
    const QTime time = QTime::fromString(item.value, QStringLiteral("hh:mm"));
    if (item.dataType == QLatin1String("TimeEdit") && time.isValid())
        item.value = QString::number(RegisterWriteBuilder::bcdTimeWord(time.hour(), time.minute()));
    return item;
}

// The items of each setting page, with the device name of its rated rule.
QList<QPair<QList<SettingInfo>, bool>> pages(const DeviceSettingTable& t)
{
    QList<SettingInfo> battery;
    for (const BatteryGroup& group : t.batteryGroups)
        for (const SettingInfo& item : group.items)
            battery << asCollected(item);
    return {{t.systemSettings, false},
            {battery, false},
            {t.inputContacts + t.outputContacts, false},
            {t.asInputContacts + t.asOutputContacts, false},
            {t.ratedSettings + t.upsSettings, true}};
}

QString describe(const WriteReginfoListType& writes)
{
    QStringList texts;
    for (const WriteReginfo& w : writes)
        texts << w.registerIndex + "=" + w.values.join(",");
    return texts.join(" ");
}

} // namespace

class TestSettingRoundTrip : public QObject
{
    Q_OBJECT
    AppContext& ctx = AppContext::instance();

    // The device's items after its decoder read the registers.
    DeviceSettingTable decoded(const SampleModel& model, const QString& device)
    {
        DeviceProfile profile;
        profile.baseInfo.Name = device;
        if (!readSettingTable(model.settingFile, profile.settingTable))
            return {};
        ctx.setDeviceProfile(device, profile);
        if (model.card) {
            SnmpDataParser parser;
            parser.dispatchReply(device, 8, paramsAnswer(paramsOf(20000, 88, [](int id) {
                                     return QJsonValue(registerValue(id));
                                 })));
        } else {
            ModbusDataParser parser;
            for (const auto& block : {qMakePair(301, 35), qMakePair(361, 30), qMakePair(401, 50), qMakePair(421, 80)}) {
                auto reply = replyOf(101, device, registerBlock(block.first, block.second),
                                     static_cast<quint16>(block.first));
                parser.dispatchReply(reply);
            }
        }
        DeviceProfile stored;
        ctx.getDeviceProfile(device, stored);
        ctx.removeDevice(device);
        return stored.settingTable;
    }

    // Every write of an item names one of its registers and gives it its value.
    static bool writesBack(const WriteReginfoListType& writes, QString& why)
    {
        for (const WriteReginfo& w : writes) {
            bool ok = false;
            const int reg = w.registerIndex.toInt(&ok);
            if (!ok || w.registerCount != 1 || w.values.size() != 1 || w.values.at(0).toInt() != registerValue(reg)) {
                why = describe(writes);
                return false;
            }
        }
        return true;
    }

private slots:
    void everySampleItem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("settingFile");
        QTest::addColumn<bool>("card");
        const QList<SampleModel> models = sampleModels();
        QVERIFY(models.size() >= 7);
        for (const SampleModel& m : models)
            QTest::newRow(qPrintable(m.name)) << m.name << m.settingFile << m.card;
    }
    void everySampleItem()
    {
        QFETCH(QString, name);
        QFETCH(QString, settingFile);
        QFETCH(bool, card);
        const QString device = name + (card ? "_192.168.1.20" : "_COM1_1");
        const DeviceSettingTable table = decoded({name, settingFile, card}, device);
        int items = 0;
        for (const auto& page : pages(table)) {
            const RegisterWriteBuilder builder(page.second ? device : QString());
            for (const SettingInfo& item : page.first) {
                ++items;
                const QString what = item.typeName + " " + item.registerIndex + " = " + item.value;
                QString why;
                if (card) {
                    const auto built = builder.cardWrites({item});
                    QVERIFY2(built.invalidItem < 0, qPrintable(what));
                    QVERIFY2(!built.map.isEmpty(), qPrintable(what));
                    QVERIFY2(writesBack(built.pending, why), qPrintable(what + ": " + why));
                    for (auto it = built.map.cbegin(); it != built.map.cend(); ++it)
                        QCOMPARE(it.value().toInt(), int(registerValue(it.key().toInt())));
                } else {
                    const auto built = builder.modbusWrites({item});
                    QVERIFY2(built.invalidItem < 0, qPrintable(what));
                    QVERIFY2(!built.writes.isEmpty(), qPrintable(what));
                    QVERIFY2(writesBack(built.writes, why), qPrintable(what + ": " + why));
                }
            }
            // All items of the page at once: fields of one register build on
            // each other and still give the register back.
            QString why;
            if (card) {
                const auto built = builder.cardWrites(page.first);
                QVERIFY(built.invalidItem < 0);
                QVERIFY2(writesBack(built.pending, why), qPrintable(why));
            } else {
                const auto built = builder.modbusWrites(page.first);
                QVERIFY(built.invalidItem < 0);
                QVERIFY2(writesBack(built.writes, why), qPrintable(why));
            }
        }
        QVERIFY(items > 20);
    }
};

QTEST_GUILESS_MAIN(TestSettingRoundTrip)
#include "tst_settingroundtrip.moc"
