// The enciphered description files: the common read step (a file that does
// not open, decipher or parse leaves the reader's target empty with one log
// line), and the sample set the build lays into Config/: every file
// deciphers to its source and reads without a warning, the index files name
// files that exist, the set fits the serial simulator's models, and every
// Chinese text it carries is in "language.json" for both languages.

#include "configsupport.h"
#include "model/descriptionxml.h"
#include "model/devicecommandxmlparser.h"
#include "model/devicehistorylogxmlparser.h"
#include "model/devicescodelogxmlparser.h"
#include "model/devicesettingxmlparser.h"
#include "model/devicestatusxmlparser.h"
#include "model/devicevertifyxmlparser.h"
#include "model/devicevisualdataxmlparser.h"
#include "model/faultwavesettingxmlparser.h"

#include <QDirIterator>
#include <QDomDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace EXmlParser;

namespace {

// The two trees share one relative layout: builtFilesDecipherToTheirSources maps a built file to
// its source by swapping the kBuilt prefix for kSource, so kBuilt +
// "DeviceInfoMgr/DeviceStatusInfo/a.xml" pairs with kSource +
// "DeviceInfoMgr/DeviceStatusInfo/a.xml".
const QString kSource = QStringLiteral(UPS_SOURCE_ROOT) + "/resources/config/";
const QString kBuilt = QStringLiteral(UPS_BIN_DIR) + "/Config/";
// Holds the .conf index files at its top level and one subfolder per entry of kKinds with the
// description files of that kind.
const QString kDescriptions = kBuilt + "DeviceInfoMgr/";

// Each entry is both a subfolder of kDescriptions and a kind string that readWith dispatches on.
// kKindKeys is paired with it by position, so both lists must keep the same length and order.
const QStringList kKinds = {"DeviceRectifyInfo", "DeviceInverterInfo", "DeviceDataInfo", "DeviceSettingInfo",
                            "DeviceStatusInfo", "DeviceVertifyInfo", "DeviceCommandInfo"};
// index-file key naming the file of each kind, in the order of kKinds
const QStringList kKindKeys = {"RectifyWaveType", "InverterWaveType", "VisualDataInfo", "SettingInfo",
                               "StatusInfo", "VertifyInfo", "CommandInfo"};

// The serial index file names that may appear in kDescriptions. indexFilesNameTheirFiles fails on
// any .conf file found there that is in neither this list nor kCardIndexFiles.
const QStringList kSerialIndexFiles = {
    "DORAzozaZEV_K3_C.conf",   "DORAzozaZEV_KC3_C.conf",  "DORAzozaZEV_KX20_C.conf", "DORAzozaZEV_KX40_C.conf",
    "DORAzozaZEV_KD40_C.conf", "DORAzozaZEV_KPD40_C.conf", "DORAzozaZEV_Z20_C.conf", "DORAzozaZEV_Z200_C.conf",
    "DORAzozaZEV_ZD1200_C.conf", "DORAzozaZEV_ZX600_C.conf", "DORAzozaZEV_Auto_C.conf"};
// Card index file names. They are accepted on the same terms as the serial ones.
const QStringList kCardIndexFiles = {
    "SNMP_Auto_E.conf", "SNMP_VYZN33D_E.conf", "SNMP_VYKV31D_E.conf", "SNMP_ZNX_E.conf", "SNMP_ZND_E.conf",
    "SNMP_ZND31_E.conf", "SNMP_ZN_E.conf", "SNMP_KV11_E.conf", "SNMP_KVC11_E.conf", "SNMP_KVX_E.conf",
    "SNMP_KVD_E.conf", "SNMP_KPD_E.conf", "SNMP_KVX31_E.conf", "SNMP_QLC1_E.conf", "SNMP_QLC3_E.conf"};

// The texts a reader got out of one file, and whether it got anything.
struct Reading {
    // What the reader's parse() returned for the element it was given.
    bool parsed = false;
    // Starts true and is cleared only by the branch of readWith that matches the kind, each by its
    // own rule of what counts as content.
    bool empty = true;
    // Texts in reading order, empty ones included. chineseTextsAreInTheDictionary filters them.
    QStringList texts;
};

// Appends the given texts in list order, so one call can add several fields of an item.
void addTexts(QStringList& texts, std::initializer_list<QString> list)
{
    for (const QString& t : list)
        texts << t;
}

// An empty list leaves r untouched. One item is enough to clear the empty flag, and each item's
// option list is appended whole.
void addSetting(Reading& r, const QList<SettingInfo>& items)
{
    for (const SettingInfo& s : items) {
        r.empty = false;
        addTexts(r.texts, {s.typeName, s.tips});
        r.texts << s.optionList;
    }
}

// A group with no bits still clears the empty flag. Its name is appended before the names of its
// bits.
void addCodeGroups(Reading& r, const QList<CodeGroup>& groups)
{
    for (const CodeGroup& g : groups) {
        r.empty = false;
        r.texts << g.name;
        for (const CodeBitInfo& b : g.items)
            r.texts << b.name;
    }
}

// Runs the reader of `kind` ("HistoryLog", "SCodeLog" or a description
// kind) over the document element and collects every text it read.
Reading readWith(const QString& kind, const QDomElement& root)
{
    // An unknown kind matches no branch and returns this default reading: parsed false, empty
    // true, no texts.
    Reading r;
    if (kind == "DeviceRectifyInfo" || kind == "DeviceInverterInfo") {
        FaultWaveSettingXmlParser reader;
        r.parsed = reader.parse(root);
        // Rectify and inverter files use one grammar and differ only in the getter, so a rectify
        // file is judged by its rectify layout alone.
        FaultWaveInfo info;
        if (kind == "DeviceRectifyInfo")
            reader.getRectifyInfo(info);
        else
            reader.getInverterInfo(info);
        // Empty means no channel formats were read. The wave counts play no part here.
        r.empty = info.formats.isEmpty();
        for (const FaultFormatInfo& f : info.formats)
            r.texts << f.typeName;
    } else if (kind == "DeviceDataInfo") {
        DeviceVisualDataXmlParser reader;
        r.parsed = reader.parse(root);
        // The four sections are read in a fixed order. A section's typeName is collected even when
        // the section has no groups, but only a group clears the empty flag.
        VisualDataSection sections[4];
        reader.getByPassData(sections[0]);
        reader.getMainRoadData(sections[1]);
        reader.getOutputData(sections[2]);
        reader.getBatteryData(sections[3]);
        for (const VisualDataSection& s : sections) {
            r.texts << s.typeName;
            for (const VisualDataGroup& g : s.groups) {
                r.empty = false;
                r.texts << g.category;
                for (const RegisterValueInfo& item : g.items)
                    r.texts << item.typeName;
            }
        }
    } else if (kind == "DeviceSettingInfo") {
        DeviceSettingXmlParser reader;
        r.parsed = reader.parse(root);
        // The table only gathers the getters' outputs. Trigger controls, setting items, battery
        // items and code groups clear the empty flag. Warning codes add texts but do not clear it.
        DeviceSettingTable t;
        reader.getTriggerControlInfos(t.triggerControls);
        reader.getSystemSettingInfos(t.systemSettings);
        reader.getBatterySettings(t.batteryGroups);
        reader.getRatedSettingInfos(t.ratedSettings);
        reader.getUpsSettingInfos(t.upsSettings);
        reader.getSystemCodeSettingInfos(t.systemCodeGroups);
        reader.getCustomCodeSettingInfos(t.customCodeGroups);
        reader.getWarnningCodeSettingInfos(t.warningCodes);
        reader.getInputContacts(t.inputContacts);
        reader.getOutputContacts(t.outputContacts);
        reader.getASInputContacts(t.asInputContacts);
        reader.getASOutputContacts(t.asOutputContacts);
        for (const RegisterValueInfo& item : t.triggerControls) {
            r.empty = false;
            r.texts << item.typeName;
        }
        // Pointers to the seven SettingInfo lists let one loop handle them all through addSetting.
        for (const auto* list : {&t.systemSettings, &t.ratedSettings, &t.upsSettings, &t.inputContacts,
                                 &t.outputContacts, &t.asInputContacts, &t.asOutputContacts})
            addSetting(r, *list);
        for (const BatteryGroup& g : t.batteryGroups)
            addSetting(r, g.items);
        addCodeGroups(r, t.systemCodeGroups);
        addCodeGroups(r, t.customCodeGroups);
        for (const CodeBitInfo& b : t.warningCodes)
            r.texts << b.name;
    } else if (kind == "DeviceStatusInfo") {
        DeviceStatusXmlParser reader;
        r.parsed = reader.parse(root);
        QList<StatusInfo> status, alarms;
        QList<UnitStatus> units;
        QList<UnitData> data;
        reader.getStatusInfos(status);
        reader.getUnitStatusInfos(units);
        reader.getUnitDatas(data);
        reader.getStatusAlarmInfos(alarms);
        // The file counts as read if any one of the four lists has an entry.
        r.empty = status.isEmpty() && units.isEmpty() && data.isEmpty() && alarms.isEmpty();
        // Status and alarm items carry the same fields, so the two lists are joined and walked as
        // one.
        for (const StatusInfo& s : status + alarms) {
            r.texts << s.name;
            r.texts << s.optionList;
        }
        for (const UnitStatus& u : units) {
            r.texts << u.name;
            for (const UnitStatusBit& b : u.bits)
                r.texts << b.name;
        }
        for (const UnitData& d : data)
            r.texts << d.modname;
    } else if (kind == "DeviceVertifyInfo") {
        DeviceVertifyXmlParser reader;
        r.parsed = reader.parse(root);
        // A group's name is collected even when the group is empty. Only an item clears the empty
        // flag.
        VertifyGroup groups[3];
        reader.getModelVertify(groups[0]);
        reader.getEquipmentVertify(groups[1]);
        reader.getTransformerVertify(groups[2]);
        for (const VertifyGroup& g : groups) {
            r.texts << g.name;
            for (const VertifyInfo& item : g.items) {
                r.empty = false;
                r.texts << item.name;
            }
        }
    } else if (kind == "DeviceCommandInfo") {
        DeviceCommandXmlParser reader;
        r.parsed = reader.parse(root);
        DeviceCommandTable table;
        reader.getCommandTable(table);
        // A group with no commands still counts as content.
        r.empty = table.groups.isEmpty();
        for (const CommandGroup& g : table.groups) {
            r.texts << g.category;
            for (const CommandInfo& c : g.commands)
                r.texts << c.typeName;
        }
    } else if (kind == "HistoryLog") {
        DeviceHistoryLogXmlParser reader;
        r.parsed = reader.parse(root);
        QStringList general, kv11, actions;
        reader.getHistoryLogs(general);
        reader.getKV11HistoryLogs(kv11);
        reader.getHislogStsTexts(actions);
        // Empty when there are no action texts, or when both log lists are empty. For example,
        // general ["a"], kv11 [], actions [] is empty, while general [], kv11 ["k"], actions ["x"]
        // is not.
        r.empty = (general.isEmpty() && kv11.isEmpty()) || actions.isEmpty();
        r.texts << general << kv11 << actions;
    } else if (kind == "SCodeLog") {
        DeviceSCodeLogXmlParser reader;
        r.parsed = reader.parse(root);
        SCodeLogTable table;
        reader.getSCodeLogTable(table);
        // Empty means no model type was read at all. A model type with no groups still counts.
        r.empty = table.isEmpty();
        for (const SCodeLogModel& model : table) {
            for (const SCodeLogGroup& g : model) {
                for (const SCodeLogItem& item : g.items) {
                    r.texts << item.name;
                    r.texts << item.option;
                }
            }
        }
    }
    return r;
}

// Every enciphered description file of the built tree with its kind.
QList<QPair<QString, QString>> builtDescriptionFiles()
{
    // The three top-level files come first, then each kind folder in kKinds order.
    // readStepRefusesBadFiles takes the first entry of a kind from this order.
    QList<QPair<QString, QString>> files = {{kBuilt + "HistoryLog.xml", "HistoryLog"},
                                            {kBuilt + "KV11HistoryLog.xml", "HistoryLog"},
                                            {kBuilt + "SCodeLog.xml", "SCodeLog"}};
    for (const QString& kind : kKinds) {
        const QDir dir(kDescriptions + kind);
        // Sorting by name makes the order repeatable. A kind folder that does not exist gives an
        // empty list and adds nothing.
        for (const QString& name : dir.entryList({"*"}, QDir::Files, QDir::Name))
            files.append({dir.filePath(name), kind});
    }
    return files;
}

// The DeviceInfo group of one index file, keyed by the names builtIndexFiles asks for.
struct IndexFile {
    QString fileName;
    QMap<QString, QString> values; // key of group DeviceInfo to value
};

// The index files of the built tree, read as the loader reads them.
QList<IndexFile> builtIndexFiles()
{
    QList<IndexFile> list;
    const QDir dir(kDescriptions);
    // The case-insensitive name sort fixes the order. modelsFitTheSimulator depends on it because
    // the last index with a matching Name wins.
    for (const QString& name : dir.entryList({"*.conf"}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        QSettings ini(dir.filePath(name), QSettings::IniFormat);
        ini.beginGroup("DeviceInfo");
        IndexFile index;
        index.fileName = name;
        // Reads four descriptive keys plus one key per kind. An absent key turns into an empty
        // QString through toString(), which indexFilesNameTheirFiles treats as "no file of that
        // kind".
        for (const QString& key : QStringList{"Name", "DeviceTriphaseType", "DeviceModelType", "BatteryType"} + kKindKeys)
            index.values.insert(key, ini.value(key).toString());
        ini.endGroup();
        list << index;
    }
    return list;
}

// Every register number a setting description names.
QList<int> settingRegisters(const DeviceSettingTable& t)
{
    // Collects the texts first and converts them in one pass at the end.
    QStringList texts;
    for (const RegisterValueInfo& item : t.triggerControls)
        texts << item.registerIndex;
    QList<SettingInfo> items = t.systemSettings + t.ratedSettings + t.upsSettings + t.inputContacts +
                               t.outputContacts + t.asInputContacts + t.asOutputContacts;
    for (const BatteryGroup& g : t.batteryGroups)
        items += g.items;
    for (const SettingInfo& item : items)
        texts << item.registerIndex.split(',');
    for (const CodeGroup& g : t.systemCodeGroups + t.customCodeGroups)
        for (const CodeBitInfo& b : g.items)
            texts << b.registerIndex;
    QList<int> numbers;
    for (const QString& text : texts)
        numbers << text.toInt();
    return numbers;
}

bool isChinese(const QString& text)
{
    // The ranges cover CJK punctuation, kana and the unified ideographs, plus the halfwidth and
    // fullwidth forms. A text counts as Chinese as soon as one character falls inside them, so
    // "Ua" does not match but a text holding one fullwidth comma does.
    static const QRegularExpression cjk(QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return cjk.match(text).hasMatch();
}

} // namespace

// Each damaged copy is written into m_dir, which is removed with the test object.
class TestDescriptionFiles : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Builds a path inside the temporary directory, so the tests never write into the built tree.
    QString scratch(const QString& name) const { return m_dir.path() + "/" + name; }

private slots:
    // Runs once before any slot. The damage cases need a valid scratch directory to write their
    // files.
    void initTestCase()
    {
        useProgramKey();
        QVERIFY(m_dir.isValid());
    }

    // ---- the common read step
    void readStepRefusesBadFiles_data()
    {
        // Crosses each kind with each damage: 9 kinds times 7 damages gives 63 rows.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("damage");
        const QStringList damages = {"missing", "truncated", "flipped last block", "wrong key", "not XML",
                                     "no content", "random"};
        const QStringList kinds = kKinds + QStringList{"HistoryLog", "SCodeLog"};
        for (const QString& kind : kinds) {
            for (const QString& damage : damages)
                QTest::addRow("%s, %s", qPrintable(kind), qPrintable(damage)) << kind << damage;
        }
    }
    void readStepRefusesBadFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, damage);
        // a good file of this kind from the built tree
        QString good;
        // Takes the first built file of the kind. If the kind has no file, good stays empty and
        // the next check fails.
        for (const auto& file : builtDescriptionFiles()) {
            if (file.second == kind) {
                good = file.first;
                break;
            }
        }
        QVERIFY(!good.isEmpty());
        QByteArray bytes = readWholeFile(good);
        // The chop of 5 bytes and the flip 3 bytes from the end need a file with enough bytes to
        // act on.
        QVERIFY(bytes.size() > 32);

        // The file name carries both the kind and the damage, for example
        // "SCodeLog-flipped-last-block.xml", so no two rows write the same file.
        const QString path = scratch(kind + "-" + QString(damage).replace(' ', '-') + ".xml");
        // The "wrong key" case re-enciphers the good plaintext under another 16-byte key. The "not
        // XML" and "no content" cases encipher with the program key, so they decipher and then
        // fail at the parse. The "missing" case writes nothing.
        if (damage == "truncated")
            bytes.chop(5);
        else if (damage == "flipped last block")
            bytes[bytes.size() - 3] = char(bytes.at(bytes.size() - 3) ^ 0x5A);
        else if (damage == "wrong key")
            bytes = AesAlgorithm::encryptBytes(AesAlgorithm::Decrypt(good), QByteArray(16, 'k'));
        else if (damage == "not XML")
            bytes = AesAlgorithm::encryptBytes("<Root><open></Root>", AesAlgorithm::programKey());
        else if (damage == "no content")
            bytes = AesAlgorithm::encryptBytes(QByteArray(), AesAlgorithm::programKey());
        else if (damage == "random")
            bytes = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddee0f");
        if (damage != "missing")
            QVERIFY(writeWholeFile(path, bytes));

        // LogCapture gathers log messages while it lives. A failed read must leave exactly one.
        LogCapture log;
        QDomDocument document;
        QVERIFY(!readDescriptionDocument(path, document));
        QCOMPARE(log.messages().size(), 1);
        const QString line = log.messages().first();
        // The line must start with the fixed failure prefix followed by the path.
        QVERIFY2(line.startsWith("--->打开" + path + "路径失败"), qPrintable(line));
        QVERIFY(document.documentElement().isNull());

        // the reader given what the failed step left reads nothing
        const Reading reading = readWith(kind, document.documentElement());
        QVERIFY(!reading.parsed);
        QVERIFY(reading.empty);
        QCOMPARE(log.messages().size(), 1);
    }
    void readStepTakesTextUpToAZeroByte()
    {
        const QString path = scratch("zero.xml");
        // Explicit size 35 keeps the zero byte and the 7 trailing bytes. The markup is 27 bytes,
        // plus 1 zero byte and 7 more. Without the size, QByteArray would stop at the zero.
        QVERIFY(writeWholeFile(path, AesAlgorithm::encryptBytes(QByteArray("<Root><HistoryLogs/></Root>\0garbage", 35),
                                                                AesAlgorithm::programKey())));
        LogCapture log;
        QDomDocument document;
        QVERIFY(readDescriptionDocument(path, document));
        QCOMPARE(document.documentElement().tagName(), QString("Root"));
        // No log line: the reader stops at the zero byte, so the trailing bytes never reach the
        // XML parser.
        QVERIFY(log.messages().isEmpty());
    }

    // ---- the built sample set
    void builtFilesDecipherToTheirSources()
    {
        const auto files = builtDescriptionFiles();
        // At least the three top-level files plus one file per kind folder.
        QVERIFY(files.size() >= 3 + 7);
        for (const auto& file : files) {
            // mid() strips the kBuilt prefix so the remaining relative path can be joined to
            // kSource.
            const QString source = kSource + file.first.mid(kBuilt.size());
            QVERIFY2(QFileInfo::exists(source), qPrintable(source));
            QCOMPARE(AesAlgorithm::Decrypt(file.first), readWholeFile(source));
            // The raw built bytes must differ from the source, so a plain copy of the source
            // fails.
            QVERIFY(readWholeFile(file.first) != readWholeFile(source));
        }
        // and nothing else lies in the kind folders
        QDirIterator it(kDescriptions, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).dir() != QDir(kDescriptions))
                QVERIFY2(path.endsWith(".xml") && kKinds.contains(QFileInfo(path).dir().dirName()), qPrintable(path));
        }
    }

    void everyBuiltFileReadsWithoutAWarning()
    {
        // One capture spans the whole loop, so a warning from any file fails the final check.
        LogCapture log;
        for (const auto& file : builtDescriptionFiles()) {
            QDomDocument document;
            QVERIFY2(readDescriptionDocument(file.first, document), qPrintable(file.first));
            const Reading reading = readWith(file.second, document.documentElement());
            // Uses readWith's per-kind rules: the parse must succeed and the reading must not be
            // empty.
            QVERIFY2(reading.parsed && !reading.empty, qPrintable(file.first));
        }
        QVERIFY2(log.messages().isEmpty(), qPrintable(log.messages().join('\n')));
    }

    void indexFilesNameTheirFiles()
    {
        // names gathers model names to catch duplicates. named gathers "kind/file" pairs for the
        // reverse check below.
        const QList<IndexFile> indexes = builtIndexFiles();
        QStringList named;
        QStringList names;
        for (const IndexFile& index : indexes) {
            QVERIFY2(kSerialIndexFiles.contains(index.fileName) || kCardIndexFiles.contains(index.fileName),
                     qPrintable(index.fileName));
            const QString name = index.values.value("Name");
            // The Name must be set and must not contain an underscore.
            QVERIFY2(!name.isEmpty() && !name.contains('_'), qPrintable(index.fileName));
            QVERIFY2(!names.contains(name), qPrintable(name));
            names << name;
            // k pairs kKinds with kKindKeys by position; for example k = 3 reads key "SettingInfo"
            // and looks in folder "DeviceSettingInfo".
            for (int k = 0; k < kKinds.size(); ++k) {
                const QString file = index.values.value(kKindKeys.at(k));
                // An empty value means this model has no file of that kind, so there is nothing to
                // check.
                if (file.isEmpty())
                    continue;
                const QDir dir(kDescriptions + kKinds.at(k));
                QVERIFY2(dir.entryList(QDir::Files).contains(file), qPrintable(index.fileName + ": " + file));
                named << kKinds.at(k) + "/" + file;
            }
        }
        // every description file is used by some model
        for (const QString& kind : kKinds) {
            for (const QString& file : QDir(kDescriptions + kind).entryList(QDir::Files))
                QVERIFY2(named.contains(kind + "/" + file), qPrintable(kind + "/" + file));
        }
        // the models the program compares by name
        for (const char* model : {"Auto", "KV11(1-3kVA)", "KVC11/KPC11(1-3kVA)", "KV31(10-20kVA)", "ZND(60-1200kVA)",
                                  "ZNX/ZEX(10-600kVA)", "SNMP(Auto)", "SNMP(KV11)", "SNMP(QLC1)", "SNMP(QLC3)",
                                  "SNMP(ZNX)", "SNMP(VYZN33D)", "SNMP(VYKV31D)"})
            QVERIFY2(names.contains(model), model);
    }

    // The serial models as the simulator plays them: model type, phases,
    // fault-wave clock and the layout of its default dump (12 x 800).
    void modelsFitTheSimulator_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("modelType");
        QTest::addColumn<QString>("phases");
        QTest::addColumn<QString>("clock");
        // Values come in pairs of first and last register, so a list of six values describes three
        // reads.
        QTest::addColumn<QList<int>>("blocks"); // first and last register of each settings read
        // Three ranges: 301..335, 361..390 and 421..480.
        const QList<int> common = {301, 335, 361, 390, 421, 480};
        QTest::newRow("KV31") << "KV31(10-20kVA)" << "KV" << "31" << "false" << common;
        QTest::newRow("KV11") << "KV11(1-3kVA)" << "KV_SMALL" << "11" << "false" << common;
        QTest::newRow("KVC11") << "KVC11/KPC11(1-3kVA)" << "KV_SMALL" << "11" << "false"
                               << QList<int>{301, 335, 369, 390, 401, 450};
        QTest::newRow("ZND") << "ZND(60-1200kVA)" << "ZND" << "33" << "true" << QList<int>{301, 335, 361, 390, 421, 491};
        QTest::newRow("ZNX") << "ZNX/ZEX(10-600kVA)" << "ZX" << "33" << "true" << common;
        QTest::newRow("KVD") << "KVD(10-40kVA)" << "KVD" << "33" << "true" << common;
    }
    void modelsFitTheSimulator()
    {
        QFETCH(QString, model);
        QFETCH(QString, modelType);
        QFETCH(QString, phases);
        QFETCH(QString, clock);
        QFETCH(QList<int>, blocks);
        IndexFile index;
        // The last index with a matching Name wins. If none matches, fileName stays empty and the
        // next check fails.
        for (const IndexFile& i : builtIndexFiles()) {
            if (i.values.value("Name") == model)
                index = i;
        }
        QVERIFY(!index.fileName.isEmpty());
        QCOMPARE(index.values.value("DeviceModelType"), modelType);
        QCOMPARE(index.values.value("DeviceTriphaseType"), phases);

        // Both fault-wave files of the model must have HasClock as the text "true" or "false", 12
        // waves of 800 bytes and one channel format per wave.
        for (const QString& kind : {QString("DeviceRectifyInfo"), QString("DeviceInverterInfo")}) {
            QDomDocument document;
            QVERIFY(readDescriptionDocument(
                kDescriptions + kind + "/" + index.values.value(kKindKeys.at(kKinds.indexOf(kind))), document));
            FaultWaveSettingXmlParser reader;
            reader.parse(document.documentElement());
            FaultWaveInfo info;
            if (kind == "DeviceRectifyInfo")
                reader.getRectifyInfo(info);
            else
                reader.getInverterInfo(info);
            QCOMPARE(info.HasClock, clock);
            QCOMPARE(info.WaveNums, 12);
            QCOMPARE(info.ByteNumPerWave, 800);
            QCOMPARE(info.formats.size(), info.WaveNums);
        }

        // the SCode texts know the model type, the setting file the battery type
        QDomDocument scode;
        QVERIFY(readDescriptionDocument(kBuilt + "SCodeLog.xml", scode));
        DeviceSCodeLogXmlParser scodeReader;
        scodeReader.parse(scode.documentElement());
        SCodeLogTable scodeTable;
        scodeReader.getSCodeLogTable(scodeTable);
        // The model type from the index must key exactly 8 SCode groups.
        QCOMPARE(scodeTable.value(modelType).size(), 8);

        QDomDocument settings;
        QVERIFY(readDescriptionDocument(kDescriptions + "DeviceSettingInfo/" + index.values.value("SettingInfo"), settings));
        DeviceSettingXmlParser settingReader;
        settingReader.parse(settings.documentElement());
        DeviceSettingTable table;
        settingReader.getTriggerControlInfos(table.triggerControls);
        settingReader.getSystemSettingInfos(table.systemSettings);
        settingReader.getBatterySettings(table.batteryGroups);
        settingReader.getRatedSettingInfos(table.ratedSettings);
        settingReader.getUpsSettingInfos(table.upsSettings);
        settingReader.getSystemCodeSettingInfos(table.systemCodeGroups);
        settingReader.getCustomCodeSettingInfos(table.customCodeGroups);
        settingReader.getInputContacts(table.inputContacts);
        settingReader.getOutputContacts(table.outputContacts);
        settingReader.getASInputContacts(table.asInputContacts);
        settingReader.getASOutputContacts(table.asOutputContacts);
        const QList<BatteryGroup>& groups = table.batteryGroups;
        // The BatteryType in the index must match the type of at least one battery group in the
        // setting file.
        QVERIFY(std::any_of(groups.cbegin(), groups.cend(),
                            [&](const BatteryGroup& g) { return g.batteryType == index.values.value("BatteryType"); }));
        // Each register must fall in one of the ranges. With the common blocks, 370 lies in
        // 361..390 and passes, while 400 lies in none and fails.
        for (int reg : settingRegisters(table)) {
            bool read = false;
            // k + 1 < size ignores a trailing value without a partner.
            for (int k = 0; k + 1 < blocks.size(); k += 2)
                read = read || (blocks.at(k) <= reg && reg <= blocks.at(k + 1));
            QVERIFY2(read, qPrintable(QString::number(reg)));
        }
    }

    // The SCode pages choose their texts by the device's model type: every
    // model of the set, serial or card, has texts of all eight groups.
    void everyModelTypeHasSCodeTexts()
    {
        QDomDocument document;
        QVERIFY(readDescriptionDocument(kBuilt + "SCodeLog.xml", document));
        DeviceSCodeLogXmlParser reader;
        reader.parse(document.documentElement());
        SCodeLogTable table;
        reader.getSCodeLogTable(table);
        // Counts the models whose SCode texts are checked, so the final bound sees how many were
        // covered.
        int models = 0;
        for (const IndexFile& index : builtIndexFiles()) {
            const QString type = index.values.value("DeviceModelType");
            if (index.values.value("Name") == "Auto")
                continue; // the placeholder of a model still to be detected
            ++models;
            QVERIFY2(!type.isEmpty(), qPrintable(index.fileName));
            QStringList groups;
            // value() gives an empty list for an unknown type. That leaves groups empty and fails
            // the comparison below with the model's file in the message.
            for (const SCodeLogGroup& g : table.value(type)) {
                QVERIFY2(!g.items.isEmpty(), qPrintable(index.fileName + ": " + type + " " + g.name));
                groups << g.name;
            }
            QVERIFY2(groups == scodeLogGroupNames(), qPrintable(index.fileName + ": no SCode texts for " + type));
        }
        // At least 13 models other than "Auto" must have been checked.
        QVERIFY(models >= 13);
    }

    void scodeGroupsComeInTableOrder()
    {
        QDomDocument document;
        QVERIFY(readDescriptionDocument(kBuilt + "SCodeLog.xml", document));
        DeviceSCodeLogXmlParser reader;
        reader.parse(document.documentElement());
        SCodeLogTable table;
        reader.getSCodeLogTable(table);
        QVERIFY(!table.isEmpty());
        // The group names of each model type must come in the order scodeLogGroupNames() lists
        // them.
        for (const SCodeLogModel& model : qAsConst(table)) {
            QStringList names;
            for (const SCodeLogGroup& g : model) {
                names << g.name;
                QVERIFY(g.items.size() <= 16); // four digits of four code words
            }
            QCOMPARE(names, scodeLogGroupNames());
        }
    }

    void chineseTextsAreInTheDictionary()
    {
        // The dictionary must load before any text can be looked up.
        LanguageTables tables;
        QVERIFY(tables.load());
        // The set removes texts repeated across files, so each one is looked up once.
        QSet<QString> chinese;
        for (const auto& file : builtDescriptionFiles()) {
            QDomDocument document;
            QVERIFY(readDescriptionDocument(file.first, document));
            for (const QString& text : readWith(file.second, document.documentElement()).texts) {
                if (isChinese(text))
                    chinese.insert(text);
            }
        }
        // More than 100 distinct texts guards against a collection that found next to nothing.
        QVERIFY(chinese.size() > 100);
        QStringList missing;
        for (const QString& text : qAsConst(chinese)) {
            if (!tables.translates(text))
                missing << text;
        }
        // Sorting makes the failure message the same from run to run.
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable("not in language.json: " + missing.join(" | ")));
    }
};

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(TestDescriptionFiles)
#include "tst_descriptionfiles.moc"
