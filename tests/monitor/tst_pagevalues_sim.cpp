// What the monitoring pages show, compared with what the simulator serves,
// for every sample model of the edition: in the serial edition every serial
// model against the UPS simulator on a pseudo-terminal, in the card edition
// (UPS_TEST_EDITION=2) every card model against card simulators on loopback.
// Each device is created the way the creation page creates it (the card
// edition's devices as "SNMP(Auto)", which then take the model the card
// reports), connected, polled, and every value cell of the live data page,
// the status page (items and units) and the module data page is compared
// with the simulator's value of the quantity the cell is labelled with.
//
// Which quantity a label stands for, and the values, come from the
// simulators' own map modules through tests/common/pagevalues.py. The live
// quantities are pinned to values that differ from each other and the
// status words to 0 and 1 in turn, so a label that reads another quantity
// shows another value; status and unit words are asked of the running
// simulator. Numbers are compared within the precision the cell shows; a
// mismatch names the model, the page, the row and the column.

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "link/periodandrealtimetaskmgr.h"
#include "monitor/devicestatusinfowgt.h"
#include "monitor/devicestatusrules.h"
#include "monitor/moduintdata.h"
#include "monitor/overviewwgt.h"
#include "monitor/surveilanceinfomgr.h"
#include "monitor/visualdatainfowgt.h"

#include "cardsimsupport.h"
#include "devicelistsupport.h"
#include "devicemgrsupport.h"
#include "upssimulator.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace EXmlParser;

namespace {

// The sections of the live page, in LiveDataPageType order, by the titles
// the descriptions give them.
const QStringList kSections = {"旁路数据", "主路数据", "输出数据", "电池数据"};

// One sample model: the key it is created under, the key it ends under,
// and where its simulator serves it (serial: the slave address; card: the
// loopback address and the simulator's model options).
struct Model {
    QString label;
    QString createdKey;
    QString key;
    QString simModel; // the simulator's model name, for the expected table
    int slave = 0;
    QString host;
    QStringList cardOptions;
};

const QList<Model>& serialModels()
{
    static const QList<Model> models = {
        {"KV31", "KV31(10-20kVA)_07001", "KV31(10-20kVA)_07001", "KV31(10-20kVA)", 1, {}, {}},
        {"KV11", "KV11(1-3kVA)_07002", "KV11(1-3kVA)_07002", "KV11(1-3kVA)", 2, {}, {}},
        {"KVC11", "KVC11/KPC11(1-3kVA)_07003", "KVC11/KPC11(1-3kVA)_07003", "KVC11/KPC11(1-3kVA)", 3, {}, {}},
        {"ZND", "ZND(60-1200kVA)_07004", "ZND(60-1200kVA)_07004", "ZND(60-1200kVA)", 4, {}, {}},
        {"ZNX", "ZNX/ZEX(10-600kVA)_07005", "ZNX/ZEX(10-600kVA)_07005", "ZNX/ZEX(10-600kVA)", 5, {}, {}},
        // A KV31 reports no model code: the device stays "Auto".
        {"Auto", "Auto_07001", "Auto_07001", "KV31(10-20kVA)", 1, {}, {}},
    };
    return models;
}

const QList<Model>& cardModels()
{
    static const QList<Model> models = {
        {"SNMP(ZNX)", "SNMP(Auto)_127.0.0.1", "SNMP(ZNX)_127.0.0.1", "ZNX", 0, "127.0.0.1", {}},
        {"SNMP(KV11)", "SNMP(Auto)_127.0.0.2", "SNMP(KV11)_127.0.0.2", "KV11", 0, "127.0.0.2", {"--model", "KV11"}},
        // A kind 1 card whose code has no model of its family.
        {"SNMP(VYKV31D)", "SNMP(Auto)_127.0.0.3", "SNMP(VYKV31D)_127.0.0.3", "KV11", 0, "127.0.0.3",
         {"--model", "KV11", "--code", "3"}},
        // A kind 0 card whose code has no model of its family.
        {"SNMP(VYZN33D)", "SNMP(Auto)_127.0.0.4", "SNMP(VYZN33D)_127.0.0.4", "ZND", 0, "127.0.0.4",
         {"--model", "ZND", "--code", "4"}},
        {"SNMP(QLC1)", "SNMP(Auto)_127.0.0.5", "SNMP(QLC1)_127.0.0.5", "QLC1", 0, "127.0.0.5", {"--model", "QLC1"}},
        {"SNMP(QLC3)", "SNMP(Auto)_127.0.0.6", "SNMP(QLC3)_127.0.0.6", "QLC3", 0, "127.0.0.6", {"--model", "QLC3"}},
    };
    return models;
}

// What the pages should show for a model (see tests/common/pagevalues.py).
struct Expected {
    struct Live {
        QString name;
        int id = 0;
        double value = 0;
    };
    QMap<QString, Live> live;          // "section|category|column"
    QMap<QString, QPair<int, int>> status; // item name -> (register or id, bit or -1)
    QJsonArray pins;                   // [register or id, value]
    QJsonObject units;                 // the unit layout (words, first, stride, count, fields)
    QJsonObject module;                // register -> value
    QJsonObject registers;             // serial live-data register -> name
    bool read = false;
};

Expected expectedTable(const QString& simulator, const QString& model)
{
    Expected table;
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start("/usr/bin/python3",
                 {QStringLiteral(UPS_SOURCE_ROOT) + "/tests/common/pagevalues.py", simulator, model});
    if (!helper.waitForFinished(20000) || helper.exitCode() != 0)
        return table;
    const QJsonObject doc = QJsonDocument::fromJson(helper.readAllStandardOutput()).object();
    for (const QJsonValue& v : doc.value("live").toArray()) {
        const QJsonObject row = v.toObject();
        const QString key =
            row.value("section").toString() + "|" + row.value("category").toString() + "|" + row.value("column").toString();
        table.live.insert(key, {row.value("name").toString(), row.value("id").toInt(), row.value("value").toDouble()});
    }
    const QJsonObject status = doc.value("status").toObject();
    for (auto it = status.begin(); it != status.end(); ++it)
        table.status.insert(it.key(), qMakePair(it.value().toArray().at(0).toInt(), it.value().toArray().at(1).toInt()));
    table.pins = doc.value("pins").toArray();
    table.units = doc.value("units").toObject();
    table.module = doc.value("module").toObject();
    table.registers = doc.value("registers").toObject();
    table.read = !table.live.isEmpty();
    return table;
}

// A shown text as a number; false when it is none.
bool shownNumber(const QString& text, double& value)
{
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok;
}

// Half a step of the last decimal the text shows.
double precisionOf(const QString& text)
{
    const int dot = text.indexOf('.');
    const int decimals = dot < 0 ? 0 : text.trimmed().size() - dot - 1;
    return 0.5 * std::pow(10.0, -decimals) + 1e-9;
}

QString numberText(double v)
{
    return QString::number(v, 'g', 8);
}

} // namespace

class TestPageValuesSim : public DeviceMgrFixture
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<UpsSimulator> m_ups;
    QList<std::shared_ptr<CardSim>> m_cards;
    std::unique_ptr<ProgramMenus> m_menus;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<OverViewWgt> m_overview;

    SurveilanceInfoMgr* manager() const override { return m_overview ? m_overview->surveilanceInfoMgr() : nullptr; }
    static const QList<Model>& models() { return serialEdition() ? serialModels() : cardModels(); }
    static Model model(const QString& label)
    {
        for (const Model& m : models()) {
            if (m.label == label)
                return m;
        }
        return {};
    }
    CardSim* card(const Model& m) const
    {
        for (int i = 0; i < cardModels().size(); ++i) {
            if (cardModels().at(i).host == m.host)
                return m_cards.at(i).get();
        }
        return nullptr;
    }
    static DeviceProfile profileOf(const QString& key)
    {
        DeviceProfile profile;
        AppContext::instance().getDeviceProfile(key, profile);
        return profile;
    }

    // ---- the simulator's side

    QString simCommand(const Model& m, const QString& line) const
    {
        return serialEdition() ? m_ups->command(QStringLiteral("slave %1 %2").arg(m.slave).arg(line))
                               : card(m)->command(line);
    }
    bool pin(const Model& m, const Expected& expected)
    {
        for (const QJsonValue& p : expected.pins) {
            const QJsonValue v = p.toArray().at(1);
            const QString value = v.isDouble() ? numberText(v.toDouble()) : v.toString();
            if (!simCommand(m, QStringLiteral("set %1 %2").arg(p.toArray().at(0).toInt()).arg(value)).startsWith("ok"))
                return false;
        }
        return true;
    }
    void unpin(const Model& m, const Expected& expected)
    {
        for (const QJsonValue& p : expected.pins)
            simCommand(m, QStringLiteral("unset %1").arg(p.toArray().at(0).toInt()));
    }
    // A status word as the simulator serves it now; -1 when it serves none.
    long servedWord(const Model& m, int id) const
    {
        const QStringList parts = simCommand(m, QStringLiteral("get %1").arg(id)).split(' ', Qt::SkipEmptyParts);
        bool ok = false;
        const long v = parts.size() == 2 && parts.at(0) == "ok" ? parts.at(1).toLong(&ok) : -1;
        return ok ? v : -1;
    }

    // ---- the pages

    // Compares the shown cells of one live section with the simulator.
    void compareLiveSection(const Model& m, int type, const Expected& expected, QStringList& faults)
    {
        VisualDataInfoWgt* page = m_overview->liveDataPage();
        page->showDataPage(m.key, type);
        const DeviceProfile profile = profileOf(m.key);
        const VisualDataSection* sections[] = {&profile.runInfo.byPass, &profile.runInfo.mainRoad,
                                               &profile.runInfo.output, &profile.runInfo.battery};
        const VisualDataSection& section = *sections[type];
        QTableWidget* table = page->table();
        const QString where = QStringLiteral("%1: live data page %2").arg(m.label, kSections.at(type));
        if (section.groups.isEmpty() || table->rowCount() != section.groups.size()) {
            faults << where + ": no rows";
            return;
        }
        int shown = 0;
        for (int row = 0; row < section.groups.size(); ++row) {
            const VisualDataGroup& group = section.groups.at(row);
            for (int column = 1; column < table->columnCount(); ++column) {
                const QTableWidgetItem* cell = table->item(row, column);
                if (!cell || column - 1 >= section.groups.first().items.size())
                    continue;
                ++shown;
                const QString header = section.groups.first().items.at(column - 1).typeName;
                const QString at = QStringLiteral("%1, row \"%2\", column \"%3\"").arg(where, group.category, header);
                const QString key = kSections.at(type) + "|" + group.category + "|" + header;
                if (!expected.live.contains(key)) {
                    faults << at + QStringLiteral(": shows \"%1\", the simulator serves no such quantity").arg(cell->text());
                    continue;
                }
                const Expected::Live& q = expected.live.value(key);
                double value = 0;
                if (!shownNumber(cell->text(), value) || std::abs(value - q.value) > precisionOf(cell->text())) {
                    faults << at + QStringLiteral(": shows \"%1\", the simulator serves %2 (%3, %4)")
                                       .arg(cell->text(), numberText(q.value), q.name)
                                       .arg(q.id);
                }
            }
        }
        if (shown == 0)
            faults << where + ": no value cells";
    }

    // Compares the status items with the simulator's words.
    void compareStatus(const Model& m, const Expected& expected, QStringList& faults)
    {
        DeviceStatusInfoWgt* page = m_overview->statusPage();
        page->reloadDevice(m.key);
        const QList<StatusInfo> items = profileOf(m.key).statusTable.status;
        QTableWidget* table = page->systemTable();
        for (int i = 0; i < items.size(); ++i) {
            const StatusInfo& item = items.at(i);
            const QTableWidgetItem* cell =
                table->item(i % DeviceStatusRules::kSystemRows, 2 * (i / DeviceStatusRules::kSystemRows) + 1);
            const QString text = cell ? cell->text() : QString();
            const QString at = QStringLiteral("%1: status page, item \"%2\"").arg(m.label, item.name);
            if (expected.status.isEmpty()) {
                // The card sends no status words: nothing to show.
                if (!text.isEmpty())
                    faults << at + QStringLiteral(": shows \"%1\", the card serves no status").arg(text);
                continue;
            }
            if (!expected.status.contains(item.name)) {
                faults << at + QStringLiteral(": shows \"%1\", the simulator serves no such state").arg(text);
                continue;
            }
            const int id = expected.status.value(item.name).first;
            const int bit = expected.status.value(item.name).second;
            const long word = servedWord(m, id);
            const long served = bit < 0 ? word : (word >> bit) & 1;
            const int shown = item.optionList.indexOf(text);
            if (word < 0 || shown != served) {
                faults << at + QStringLiteral(": shows \"%1\" (%2), the simulator serves %3 (%4%5)")
                                   .arg(text)
                                   .arg(shown)
                                   .arg(served)
                                   .arg(id)
                                   .arg(bit < 0 ? QString() : QStringLiteral(" bit %1").arg(bit));
            }
        }
    }

    // Compares the unit table: a unit fitted shows its items' flags, the
    // others nothing.
    void compareUnits(const Model& m, const Expected& expected, QStringList& faults)
    {
        const QList<UnitStatus> units = profileOf(m.key).statusTable.unitStatus;
        QTableWidget* table = m_overview->statusPage()->unitTable();
        const QJsonObject layout = expected.units;
        const QJsonObject fields = layout.value("fields").toObject();
        for (int j = 0; j < units.size(); ++j) {
            for (int i = 0; i < units.at(j).bits.size(); ++i) {
                const QString name = units.at(j).bits.at(i).name;
                const QTableWidgetItem* cell = table->item(i, j + 1);
                const QString text = cell ? cell->text() : QStringLiteral("<none>");
                const int shown = text == "故障" ? 1 : text == "正常" ? 0 : text.isEmpty() ? -1 : -2;
                const QString at =
                    QStringLiteral("%1: status page, unit \"%2\", item \"%3\"").arg(m.label, units.at(j).name, name);
                if (layout.isEmpty()) {
                    if (shown != -1)
                        faults << at + QStringLiteral(": shows \"%1\", the card serves no unit data").arg(text);
                    continue;
                }
                if (!fields.contains(name)) {
                    faults << at + QStringLiteral(": shows \"%1\", the simulator serves no such item").arg(text);
                    continue;
                }
                const int field = fields.value(name).toInt();
                const bool words = layout.value("words").toBool();
                const int id = layout.value("first").toInt() + layout.value("stride").toInt() * j + (words ? 0 : field);
                long served = -1; // not fitted: nothing shown
                if (j < layout.value("count").toInt()) {
                    const long word = servedWord(m, id);
                    served = words ? (word >> (field - 1)) & 1 : word;
                }
                if (shown != served)
                    faults << at + QStringLiteral(": shows \"%1\", the simulator serves %2 (%3%4)")
                                       .arg(text)
                                       .arg(served)
                                       .arg(id)
                                       .arg(words ? QStringLiteral(" bit %1").arg(field - 1) : QString());
            }
        }
    }

    // The value a module cell should show: the register's value with the
    // item's factor (a card sends its values scaled); the two firmware
    // cells join three registers.
    QString moduleExpected(const Expected& expected, const UnitData& name, int cell, double& value) const
    {
        const int reg = name.modregisterIndex.toInt();
        const auto served = [&](int r) { return expected.module.value(QString::number(r)); };
        if (cell >= 62) {
            return QStringLiteral("%1.%2.%3").arg(served(reg).toVariant().toString(),
                                                  served(reg + 1).toVariant().toString(),
                                                  served(reg + 2).toVariant().toString());
        }
        if (!expected.module.contains(QString::number(reg)))
            return QString();
        value = served(reg).toDouble();
        if (serialEdition() && name.modfactor > 0)
            value /= name.modfactor;
        // The page shows the minus groups with a sign.
        if (cell == 13 || cell == 15 || cell == 17 || cell == 19 || cell == 21)
            value = -value;
        return numberText(value);
    }

    void compareModules(const Model& m, const Expected& expected, QStringList& faults)
    {
        ModUintData* page = m_overview->modulePage();
        const QList<UnitData> names = profileOf(m.key).statusTable.unitData;
        const QList<QTableWidgetItem*>& cells = page->valueCells();
        for (int i = 0; i < cells.size() && i < names.size(); ++i) {
            const QString text = cells.at(i)->text();
            const QString at = QStringLiteral("%1: module data page, cell %2 \"%3\"").arg(m.label).arg(i).arg(names.at(i).modname);
            double value = 0;
            const QString want = moduleExpected(expected, names.at(i), i, value);
            if (want.isEmpty()) {
                faults << at + QStringLiteral(": shows \"%1\", the simulator serves no register %2")
                                   .arg(text, names.at(i).modregisterIndex);
            } else if (i >= 62) {
                if (text != want)
                    faults << at + QStringLiteral(": shows \"%1\", the simulator serves %2").arg(text, want);
            } else {
                double shown = 0;
                if (!shownNumber(text, shown) || std::abs(shown - value) > precisionOf(text))
                    faults << at + QStringLiteral(": shows \"%1\", the simulator serves %2 (register %3)")
                                       .arg(text, want, names.at(i).modregisterIndex);
            }
        }
    }

    // The KVC11's two unit values come from its live-data block.
    void compareSmallModuleTable(const Model& m, const Expected& expected, QStringList& faults)
    {
        const QList<UnitData> names = profileOf(m.key).statusTable.unitData;
        const QList<QTableWidgetItem*>& cells = m_overview->modulePage()->valueCells();
        if (cells.size() != 2 || names.size() < 2) {
            faults << m.label + ": module data page: no small table";
            return;
        }
        for (int i = 0; i < 2; ++i) {
            const UnitData& name = names.at(names.size() - 2 + i);
            if (!expected.registers.contains(name.modregisterIndex)) {
                faults << QStringLiteral("%1: module data page, cell %2 \"%3\": shows \"%4\", the simulator serves no "
                                         "register %5")
                              .arg(m.label)
                              .arg(i)
                              .arg(name.modname, cells.at(i)->text(), name.modregisterIndex);
                continue;
            }
            const QList<quint16> word = m_ups->registers(m.slave, name.modregisterIndex.toInt(), 1);
            const double want = word.isEmpty() ? -1 : double(qint16(word.first())) / qMax<quint32>(1, name.modfactor);
            double shown = 0;
            const QString text = cells.at(i)->text();
            if (!shownNumber(text, shown) || std::abs(shown - want) > precisionOf(text))
                faults << QStringLiteral("%1: module data page, cell %2 \"%3\": shows \"%4\", the simulator serves %5 "
                                         "(register %6)")
                              .arg(m.label)
                              .arg(i)
                              .arg(name.modname, text, numberText(want), name.modregisterIndex);
        }
    }

    // The device's first live value and (when the simulator sends them)
    // its states have arrived.
    bool dataArrived(const Model& m, bool withStatus) const
    {
        const DeviceProfile profile = profileOf(m.key);
        const auto& groups = profile.runInfo.byPass.groups;
        if (groups.isEmpty() || groups.first().items.isEmpty() || groups.first().items.first().value.isEmpty())
            return false;
        if (!withStatus)
            return true;
        const auto& status = profile.statusTable.status;
        const auto& units = profile.statusTable.unitStatus;
        return !status.isEmpty() && status.first().value != DeviceStatusRules::kNoState && profile.runInfo.runMode != 0
            && (units.isEmpty() || units.first().online);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        if (serialEdition()) {
            QDir(m_dir.path()).mkpath("ups");
            m_ups = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
            // Two alarms: a status flag and a unit's fan fault.
            QStringList args = {"--frozen"};
            for (const Model& m : serialModels()) {
                if (m.key.startsWith("Auto"))
                    continue;
                args << "--slave" << QStringLiteral("addr=%1,model=%2,alarms=2").arg(m.slave).arg(m.simModel);
            }
            QVERIFY(m_ups->start(args));
            QVERIFY(ComPortMap::mapPort(7, m_ups->linkPath()));
        } else {
            int port = 0;
            for (const Model& m : cardModels()) {
                auto sim = std::make_shared<CardSim>();
                const QString folder = m_dir.filePath("card-" + m.host);
                QDir().mkpath(folder);
                sim->setPort(port);
                QVERIFY2(sim->start(folder, m.cardOptions + QStringList{"--alarms", "2"}, m.host), qPrintable(m.host));
                port = sim->port();
                m_cards << sim;
            }
        }
        m_menus = std::make_unique<ProgramMenus>(); // points the program at the built defaults
        if (!serialEdition())
            QVERIFY(m_cards.first()->useAsProgramDefaults());
        QVERIFY(AppContext::instance().init());

        m_prompts = std::make_unique<PromptRecorder>();
        m_overview = std::make_unique<OverViewWgt>();
        m_overview->resize(1100, 640);
        m_overview->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_overview.get()));
        // What the main window does with a module chosen on the module page.
        connect(bus(), &CMessageBus::sigOnlineModuleDataParser, this, [this](const QString& device, int module) {
            if (PeriodAndRealTimeTaskMgr* mgr = scheduler(device))
                mgr->setModuleIndex(module);
        });
    }

    void cleanup()
    {
        deleteAllRows();
        QCOMPARE(m_prompts->texts(), QStringList());
        if (serialEdition())
            QTRY_VERIFY(!portOpen("COM7"));
        QTest::qWait(200); // answers under way land
    }

    void cleanupTestCase()
    {
        m_overview.reset();
        m_prompts.reset();
        m_menus.reset();
        if (serialEdition())
            AppContext::instance().serialPortMgr()->closePort("COM7");
    }

    void pagesShowTheServedValues_data()
    {
        QTest::addColumn<QString>("label");
        for (const Model& m : models())
            QTest::newRow(qPrintable(m.label)) << m.label;
    }
    void pagesShowTheServedValues()
    {
        QFETCH(QString, label);
        const Model m = model(label);
        const Expected expected =
            expectedTable(serialEdition() ? "ups" : "card", m.simModel);
        QVERIFY2(expected.read, "pagevalues.py gave no table");
        QVERIFY(pin(m, expected));

        create(serialEdition() ? serialDevice(m.createdKey) : cardRecord(m.createdKey, m.host));
        connectRow(m.createdKey);
        QTRY_VERIFY_WITH_TIMEOUT(row(m.key), 20000);
        QCOMPARE(AppContext::instance().currentDeviceName(), m.key);
        const bool withStatus = !expected.status.isEmpty() && !m.key.startsWith("Auto");
        QTRY_VERIFY_WITH_TIMEOUT(dataArrived(m, withStatus), 20000);

        QStringList faults;
        for (int type = 0; type < kSections.size(); ++type)
            compareLiveSection(m, type, expected, faults);
        if (!profileOf(m.key).statusTable.status.isEmpty()) {
            compareStatus(m, expected, faults);
            compareUnits(m, expected, faults);
        }

        // Module data: module 1 chosen on the page of a modular model; the
        // small model's two values.
        const QString model = m.key.section('_', 0, 0);
        const bool modular = serialEdition() ? model.startsWith("ZND(") || model.startsWith("ZNX/")
                                             : model == "SNMP(ZNX)" || model == "SNMP(VYZN33D)";
        const bool small = serialEdition() && model.startsWith("KVC11");
        ModUintData* modules = m_overview->modulePage();
        if (modular || small) {
            m_overview->pageStack()->setCurrentIndex(OverViewWgt::ModulePage);
            modules->reloadDevice(m.key);
        }
        if (modular) {
            QTRY_VERIFY_WITH_TIMEOUT(comboItems(modules->moduleCombo()).contains("1"), 20000);
            modules->moduleCombo()->setCurrentText("1");
            modules->okButton()->click();
            QCOMPARE(scheduler(m.key)->moduleIndex(), 1);
            QTRY_VERIFY_WITH_TIMEOUT(modules->valueCells().size() == 64
                                         && modules->valueCells().last()->text().count('.') == 2
                                         && !modules->valueCells().first()->text().isEmpty(),
                                     20000);
            compareModules(m, expected, faults);
        } else if (small) {
            QTRY_VERIFY_WITH_TIMEOUT(modules->valueCells().size() == 2
                                         && !modules->valueCells().first()->text().isEmpty(),
                                     20000);
            compareSmallModuleTable(m, expected, faults);
        }
        unpin(m, expected);
        for (const QString& fault : faults)
            qWarning().noquote() << fault;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 cells differ (listed above)").arg(faults.size())));
    }
};

QTEST_MAIN(TestPageValuesSim)
#include "tst_pagevalues_sim.moc"
