// What the card pages show, compared with what the card simulator serves,
// for every sample card model (card edition): each card is created the way
// the creation page creates it ("SNMP(Auto)", which then takes the model
// the card reports), connected and selected in the main window; the five
// setting pages are opened through the main window's menu slots and every
// row, grid cell and code bit is compared with the setting word the
// simulator serves under the row's id; the current-alarm page is asked for
// the card's alarms and its rows compared with the simulator's answer.
//
// A row must read an id that the simulator names as the row is labelled
// (tests/common/pagevalues.py gives the simulator's names and the labels
// that go by another name), a combo box must show an option for the served
// value, and the value cell must show the served value with the row's
// coefficient and bit field. A mismatch names the model, the page and the
// row.

#include "../monitor/devicemgrsupport.h"

#include "app/lockmap.h"
#include "app/mainexe.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "cardsimsupport.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "mainexesupport.h"
#include "records/scodedatainfowgt.h"
#include "security/syssettinglogin.h"
#include "settings/batterysettingwgt.h"
#include "settings/codebitgridwgt.h"
#include "settings/contactsettingwgt.h"
#include "settings/customcodesettingwgt.h"
#include "settings/dyrcontactsettingwgt.h"
#include "settings/ratedsettingwgt.h"
#include "settings/settingswgt.h"
#include "settings/sysbattsettingwgt.h"
#include "settings/sysratesettingwgt.h"
#include "settings/systemsettingwgt.h"
#include "settings/upssettingwgt.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace EXmlParser;

namespace {

// One sample card model: the key it is created under, the key it ends
// under, the simulator's model and options, and its loopback address.
struct Model {
    // Starts one card simulator per sample model, each on its own loopback address, and builds the
    // program's files and main window against them. For each model it creates the card under the
    // automatic key, connects it and waits until the device is renamed to the model the card
    // reports. compareSettingPages reads the 88 served words and the simulator's names, opens each
    // setting page through a main-window slot after a one-time login, and checks every row and bit
    // against the words. compareCurrentAlarms triggers a current-alarm request and matches the
    // page with the answer in the simulator's log. Mismatches are gathered as text and reported
    // together.
    QString label;
    // The key the creation page gives, "SNMP(Auto)" plus the host; key is where the device ends up
    // once the card reports its model.
    QString createdKey;
    QString key;
    // Model name handed to the helper script for setting names; it differs from the label for the
    // VYKV31D and VYZN33D cards.
    QString simModel;
    QString host;
    // Extra simulator arguments; initTestCase adds the alarm count to them.
    QStringList options;
};

// A static list in the order the simulators are started, so an index here is also an index into
// m_cards.
const QList<Model>& models()
{
    static const QList<Model> list = {
        {"SNMP(ZNX)", "SNMP(Auto)_127.0.0.11", "SNMP(ZNX)_127.0.0.11", "ZNX", "127.0.0.11", {}},
        {"SNMP(KV11)", "SNMP(Auto)_127.0.0.12", "SNMP(KV11)_127.0.0.12", "KV11", "127.0.0.12", {"--model", "KV11"}},
        // A kind 1 card whose code has no model of its family.
        {"SNMP(VYKV31D)", "SNMP(Auto)_127.0.0.13", "SNMP(VYKV31D)_127.0.0.13", "KV11", "127.0.0.13",
         {"--model", "KV11", "--code", "3"}},
        // A kind 0 card whose code has no model of its family.
        {"SNMP(VYZN33D)", "SNMP(Auto)_127.0.0.14", "SNMP(VYZN33D)_127.0.0.14", "ZND", "127.0.0.14",
         {"--model", "ZND", "--code", "4"}},
        {"SNMP(QLC1)", "SNMP(Auto)_127.0.0.15", "SNMP(QLC1)_127.0.0.15", "QLC1", "127.0.0.15", {"--model", "QLC1"}},
        {"SNMP(QLC3)", "SNMP(Auto)_127.0.0.16", "SNMP(QLC3)_127.0.0.16", "QLC3", "127.0.0.16", {"--model", "QLC3"}},
    };
    return list;
}

// The simulator's name of every setting id, and the labels that go by
// another name (tests/common/pagevalues.py).
struct Names {
    QMap<int, QString> ofId;
    QMap<QString, QString> aliases;
};

// Runs the helper script for the simulator model and waits up to 20 seconds, then parses its JSON:
// "settings" maps ids to names and "setting_aliases" maps labels to names. A timeout or a non-zero
// exit returns empty names, and compareSettingPages turns that into a failure.
Names simulatorNames(const QString& simModel)
{
    Names names;
    QProcess helper;
    // The helper's errors go to this process's stderr; only stdout is parsed.
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start("/usr/bin/python3",
                 {QStringLiteral(UPS_SOURCE_ROOT) + "/tests/common/pagevalues.py", "card", simModel});
    if (!helper.waitForFinished(20000) || helper.exitCode() != 0)
        return names;
    const QJsonObject doc = QJsonDocument::fromJson(helper.readAllStandardOutput()).object();
    const QJsonObject settings = doc.value("settings").toObject();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        names.ofId.insert(it.key().toInt(), it.value().toString());
    const QJsonObject aliases = doc.value("setting_aliases").toObject();
    for (auto it = aliases.begin(); it != aliases.end(); ++it)
        names.aliases.insert(it.key(), it.value().toString());
    return names;
}

// A name without its trailing unit: "频率跟踪速度(Hz/s)" -> "频率跟踪速度".
QString withoutUnit(const QString& name)
{
    // Removes only a final bracket group that has no brackets inside; a name without one comes
    // back unchanged.
    static const QRegularExpression unit(QStringLiteral("\\([^()]*\\)$"));
    return QString(name).remove(unit);
}

// A setting word shifted and masked as a field description says: the
// direction "MoveRight" or "MoveLeft" by `shift` bits, then the mask.
long fieldOf(long word, const QString& mask, const QString& direction, const QString& shift)
{
    // Any other direction leaves the word unshifted, and an empty mask returns the shifted word
    // whole. For example, 0x1234 shifted right 8 and masked with 255 gives 0x12 = 18.
    const int n = shift.toInt();
    if (direction == QLatin1String("MoveRight"))
        word >>= n;
    else if (direction == QLatin1String("MoveLeft"))
        word <<= n;
    return mask.isEmpty() ? word : (word & mask.toLong());
}

// What a setting row should hold for the words the card serves: the word
// times the coefficient, or its field; for a row of several ids the text
// their bytes spell.
QString servedValue(const SettingInfo& item, const QMap<int, long>& words, bool& known)
{
    // A row may read several comma-separated ids. known stays true only when every id has a served
    // word; otherwise the result is empty.
    const QStringList ids = item.registerIndex.split(',');
    known = true;
    for (const QString& id : ids)
        known = known && words.contains(id.toInt());
    if (!known)
        return QString();
    // Each word gives two characters, high byte first: 0x4142 reads as "AB".
    if (ids.size() > 1) {
        QString text;
        for (const QString& id : ids) {
            const long w = words.value(id.toInt());
            text += QChar(char16_t((w >> 8) & 0xFF));
            text += QChar(char16_t(w & 0xFF));
        }
        return text;
    }
    // One id: the word times the coefficient, printed with six significant digits, so 2300 × 0.1
    // gives "230". With a bit field, the scaled value is truncated to a whole number before
    // shifting and masking.
    const double scaled = words.value(ids.first().toInt()) * item.coefficient.toDouble();
    if (item.bitVal.isEmpty())
        return QString::number(scaled, 'g', 6);
    return QString::number(fieldOf(long(scaled), item.bitVal, item.bitMoveDirection, item.bitMoveNum));
}

// When both parse as numbers they are equal within 1e-6, so "230.0" matches "230"; otherwise the
// texts must be identical.
bool sameNumber(const QString& a, const QString& b)
{
    bool okA = false;
    bool okB = false;
    const double x = a.toDouble(&okA);
    const double y = b.toDouble(&okB);
    return okA && okB ? std::abs(x - y) < 1e-6 : a == b;
}

// Finds OK by its text in the current dictionary, so the lookup depends on the installed language;
// returns null when no button matches.
QPushButton* okButtonOf(CFramelessWgt* frame)
{
    for (QPushButton* button : frame->findChildren<QPushButton*>()) {
        if (button->text() == dictText("确定"))
            return button;
    }
    return nullptr;
}

} // namespace

class TestCardPageValuesSim : public DeviceMgrFixture
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // One simulator per entry of models(), in the same order.
    QList<std::shared_ptr<CardSim>> m_cards;
    // Records prompts; cleanup fails any test that raised one.
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<CMainExe> m_window;
    // The login dialog is expected only before the first page; later openPage calls register no
    // handler.
    bool m_loggedIn = false;

    // The fixture reaches the device manager through the main window's overview, which is null
    // until the window exists.
    SurveilanceInfoMgr* manager() const override { return m_window ? m_window->overview()->surveilanceInfoMgr() : nullptr; }

    // Finds a model's simulator by its label position, which relies on m_cards following models().
    CardSim* card(const Model& m) const
    {
        for (int i = 0; i < models().size(); ++i) {
            if (models().at(i).label == m.label)
                return m_cards.at(i).get();
        }
        return nullptr;
    }
    // An unknown label gives an empty Model.
    static Model model(const QString& label)
    {
        for (const Model& m : models()) {
            if (m.label == label)
                return m;
        }
        return {};
    }
    // Reads the profile from AppContext on each call, so repeated calls see values polled since
    // the last one.
    static DeviceProfile profileOf(const QString& key)
    {
        DeviceProfile profile;
        AppContext::instance().getDeviceProfile(key, profile);
        return profile;
    }

    // The 88 setting words as the simulator serves them now.
    static QMap<int, long> servedWords(CardSim* sim)
    {
        QMap<int, long> words;
        // The reply is "ok" followed by 88 numbers for ids 20000 to 20087. Any other shape gives
        // an empty map, which the size check in compareSettingPages rejects.
        const QStringList parts = sim->command("get 20000 88").split(' ', Qt::SkipEmptyParts);
        if (parts.size() != 89 || parts.first() != "ok")
            return words;
        for (int k = 0; k < 88; ++k)
            words.insert(20000 + k, parts.at(k + 1).toLong());
        return words;
    }

    // Opens a setting page through the main window for the selected device
    // and waits until the device's setting values, which the main window
    // asks for as it opens the page, enabled its OK button. The QLC cards
    // are not asked: their pages show the values of the first poll.
    CFramelessWgt* openPage(void (CMainExe::*slot)(), int kind)
    {
        // The model is the part of the device name before the first underscore.
        const QString model = AppContext::instance().currentDeviceName().section('_', 0, 0);
        const bool asked = model != "SNMP(QLC1)" && model != "SNMP(QLC3)";
        // The first call registers a handler that types the password set in initTestCase into the
        // login dialog and confirms it.
        if (!m_loggedIn) {
            whenModalShows<SysSettingLogin>([](SysSettingLogin* login) {
                login->findChild<QLineEdit*>("m_pwdLineEdit")->setText("abcd");
                login->findChild<QPushButton*>("m_okBtn")->click();
            });
        }
        m_loggedIn = true;
        (m_window.get()->*slot)();
        CFramelessWgt* frame = existingFramelessWgt(kind);
        if (!frame || !okButtonOf(frame))
            return nullptr;
        // Polls every 20 ms, up to 10 s, until the setting answer enables OK. For the QLC cards
        // the frame is returned without waiting.
        QElapsedTimer clock;
        clock.start();
        while (asked && !okButtonOf(frame)->isEnabled() && clock.elapsed() < 10000)
            QTest::qWait(20);
        return okButtonOf(frame)->isEnabled() || !asked ? frame : nullptr;
    }

    // A row reads an id the simulator names as the row is labelled.
    static void compareName(const QString& at, const QString& label, const QString& registerIndex,
                            const Names& names, QStringList& faults)
    {
        // Only the first id of a multi-id row is checked. A label with an alias is compared under
        // the alias and others under themselves, with the units stripped from both names.
        const int id = registerIndex.section(',', 0, 0).toInt();
        const QString served = names.ofId.value(id);
        const QString wanted = names.aliases.value(label, label);
        if (withoutUnit(served) != withoutUnit(wanted))
            faults << at + QStringLiteral(": reads id %1, which the simulator names \"%2\"").arg(id).arg(served);
    }

    // Compares the rows of a three-column setting table with the served words.
    void compareRows(const QString& where, const QTableWidget* table, const QList<SettingInfo>& items, int firstRow,
                     const QMap<int, long>& words, const Names& names, QStringList& faults)
    {
        // An empty list gives nothing to compare, so a missing battery group has to be reported by
        // the caller.
        if (items.isEmpty())
            return;
        // firstRow lets two lists share a table, as the dry-contact inputs and outputs do: the
        // outputs start after the inputs' rows.
        if (!table || table->rowCount() < firstRow + items.size()) {
            faults << where + QStringLiteral(": %1 rows for %2 items")
                                  .arg(table ? table->rowCount() : -1)
                                  .arg(items.size());
            return;
        }
        for (int i = 0; i < items.size(); ++i) {
            const SettingInfo& item = items.at(i);
            const int row = firstRow + i;
            const QString at = QStringLiteral("%1, row \"%2\"").arg(where, item.typeName);
            compareName(at, item.typeName, item.registerIndex, names, faults);
            bool known = false;
            const QString value = servedValue(item, words, known);
            if (!known) {
                faults << at + QStringLiteral(": id %1 is no setting the simulator serves").arg(item.registerIndex);
                continue;
            }
            // Column 1 shows the device value, and column 2 holds the combo.
            const auto* cell = qobject_cast<const QLineEdit*>(table->cellWidget(row, 1));
            const QString shown = cell ? cell->text() : QStringLiteral("<no cell>");
            if (item.dataType == QLatin1String("ComboBox")) {
                // The served value must be one of the row's option values, and its position picks
                // the option text.
                const int option = item.optionValList.indexOf(value);
                const auto* combo = qobject_cast<const QComboBox*>(table->cellWidget(row, 2));
                if (option < 0) {
                    faults << at + QStringLiteral(": the simulator serves %1, which no option of the row names (shows "
                                                  "\"%2\", box \"%3\")")
                                       .arg(value, shown, combo ? combo->currentText() : QString());
                    continue;
                }
                const QString text = item.optionList.value(option);
                // The combo may show the option's raw text or its dictionary translation. Column 1
                // may show either the combo's text or the served value.
                if (!combo || (combo->currentText() != text && combo->currentText() != dictText(text))) {
                    faults << at + QStringLiteral(": the box shows \"%1\", the simulator serves %2 (\"%3\")")
                                       .arg(combo ? combo->currentText() : QStringLiteral("<none>"), value, text);
                } else if (shown != combo->currentText() && shown != value) {
                    faults << at + QStringLiteral(": shows \"%1\", the simulator serves %2 (\"%3\")")
                                       .arg(shown, value, text);
                }
            } else if (!sameNumber(shown, value)) {
                faults << at + QStringLiteral(": shows \"%1\", the simulator serves \"%2\"").arg(shown, value);
            }
        }
    }

    // Compares the check boxes of a code-bit grid with the served words.
    void compareGrid(const QString& where, const CodeBitGridForm* form, const QList<CodeGroup>& groups,
                     const QMap<int, long>& words, const Names& names, QStringList& faults)
    {
        // One grid table per code group, in the same order.
        if (groups.isEmpty())
            return;
        if (form->tables().size() != groups.size()) {
            faults << where + QStringLiteral(": %1 grids for %2 groups").arg(form->tables().size()).arg(groups.size());
            return;
        }
        int cells = 0;
        for (int g = 0; g < groups.size(); ++g) {
            const CodeGroup& group = groups.at(g);
            const QTableWidget* table = form->tables().at(g);
            for (int r = 0; r < table->rowCount(); ++r) {
                for (int c = 0; c < table->columnCount(); ++c) {
                    const QTableWidgetItem* cell = table->item(r, c);
                    // Only cells that carry a BitIndex are bits; other cells are skipped.
                    if (!cell || !cell->data(TableItemRole::BitIndex).isValid())
                        continue;
                    ++cells;
                    const CodeBitInfo& bit = group.items.value(cell->data(TableItemRole::BitIndex).toInt());
                    const QString at = QStringLiteral("%1, grid \"%2\", bit \"%3\"").arg(where, group.name, bit.name);
                    compareName(at, group.name, bit.registerIndex, names, faults);
                    if (!words.contains(bit.registerIndex.toInt())) {
                        faults << at + QStringLiteral(": id %1 is no setting the simulator serves")
                                           .arg(bit.registerIndex);
                        continue;
                    }
                    // A bit counts as set when its field of the served word is non-zero.
                    const bool set = fieldOf(words.value(bit.registerIndex.toInt()), bit.bitVal, bit.bitMoveDirection,
                                             bit.bitMoveNum) != 0;
                    if ((cell->checkState() == Qt::Checked) != set)
                        faults << at + QStringLiteral(": ticked %1, the simulator serves %2")
                                           .arg(cell->checkState() == Qt::Checked)
                                           .arg(set);
                }
            }
        }
        // A grid that has groups but no bit cell at all is reported as a mismatch of its own.
        if (cells == 0)
            faults << where + ": no bits shown";
    }

    // The five setting pages of the selected device.
    void compareSettingPages(const Model& m, QStringList& faults)
    {
        // The profile under the final key holds the setting table the pages were built from.
        const DeviceProfile profile = profileOf(m.key);
        const DeviceSettingTable& t = profile.settingTable;
        const QMap<int, long> words = servedWords(card(m));
        const Names names = simulatorNames(m.simModel);
        // A QVERIFY2 failure here returns from this helper only; the test checks currentTestFailed
        // afterwards.
        QVERIFY2(words.size() == 88 && !names.ofId.isEmpty(), qPrintable(m.label));

        CFramelessWgt* frame = openPage(&CMainExe::slotShowSysSettingWgt, PageSystemSettings);
        QVERIFY2(frame, qPrintable(m.label + ": system settings"));
        auto* system = qobject_cast<SettingsWgt*>(frame->contentWgt());
        QCOMPARE(system->deviceName(), m.key);
        compareRows(m.label + ": system settings", system->systemForm()->table(), t.systemSettings, 0, words, names,
                    faults);
        frame->slotCloselBtn();

        frame = openPage(&CMainExe::slotShowBattSettingWgt, PageBatterySettings);
        QVERIFY2(frame, qPrintable(m.label + ": battery settings"));
        auto* battery = qobject_cast<SysBattSettingWgt*>(frame->contentWgt());
        QList<SettingInfo> group;
        // The battery page is compared with the first group whose type matches the profile's base
        // BatteryType.
        for (const BatteryGroup& g : t.batteryGroups) {
            if (g.batteryType == profile.baseInfo.BatteryType) {
                group = g.items;
                break;
            }
        }
        if (group.isEmpty())
            faults << m.label + ": battery settings: no group of the battery type " + profile.baseInfo.BatteryType;
        compareRows(m.label + ": battery settings", battery->batteryForm()->table(), group, 0, words, names, faults);
        frame->slotCloselBtn();

        frame = openPage(&CMainExe::slotShowDrycontactSettingWgt, PageDryContacts);
        QVERIFY2(frame, qPrintable(m.label + ": dry contacts"));
        auto* contacts = qobject_cast<DyrcontactSettingWgt*>(frame->contentWgt());
        const QString contactPage = m.label + ": dry contacts";
        // The main contact table lists the inputs, then the outputs; the AS table does the same
        // with its own lists.
        compareRows(contactPage, contacts->mainContactForm()->table(), t.inputContacts, 0, words, names, faults);
        compareRows(contactPage, contacts->mainContactForm()->table(), t.outputContacts, t.inputContacts.size(), words,
                    names, faults);
        compareRows(contactPage, contacts->asContactForm()->table(), t.asInputContacts, 0, words, names, faults);
        compareRows(contactPage, contacts->asContactForm()->table(), t.asOutputContacts, t.asInputContacts.size(),
                    words, names, faults);
        frame->slotCloselBtn();

        frame = openPage(&CMainExe::slotShowCustomCodeSettingWgt, PageCustomCodes);
        QVERIFY2(frame, qPrintable(m.label + ": custom codes"));
        auto* custom = qobject_cast<CustomCodeSettingWgt*>(frame->contentWgt());
        compareGrid(m.label + ": custom codes", custom->customForm(), t.customCodeGroups, words, names, faults);
        frame->slotCloselBtn();

        // The rated page holds three parts: the rated rows, the system code grid and the UPS rows.
        frame = openPage(&CMainExe::slotShowRateSettingWgt, PageRatedSettings);
        QVERIFY2(frame, qPrintable(m.label + ": rated settings"));
        auto* rated = qobject_cast<SysRateSettingWgt*>(frame->contentWgt());
        compareRows(m.label + ": rated settings", rated->ratedForm()->table(), t.ratedSettings, 0, words, names,
                    faults);
        compareGrid(m.label + ": rated settings", rated->systemCodeForm(), t.systemCodeGroups, words, names, faults);
        compareRows(m.label + ": rated settings", rated->upsForm()->table(), t.upsSettings, 0, words, names, faults);
        frame->slotCloselBtn();
    }

    // The current-alarm page: its rows are the alarms of the card's answer
    // to the page's request.
    void compareCurrentAlarms(const Model& m, QStringList& faults)
    {
        CardSim* sim = card(m);
        m_window->slotShowSCodeRecordWgt();
        CFramelessWgt* frame = existingFramelessWgt(PageScodeRecords);
        QVERIFY(frame);
        auto* page = qobject_cast<SCodeDataInfoWgt*>(frame->contentWgt());
        QVERIFY(page);
        // Waiting for idle links keeps earlier traffic out of the log lines counted next, so only
        // requests made after the clicks are scanned.
        QTRY_VERIFY_WITH_TIMEOUT(deviceLinksIdle(), 10000);
        const int seen = sim->logLines().size();
        // The test expects these two clicks to make the page ask the card for its current alarms.
        QTest::mouseClick(page->downloadButton(), Qt::LeftButton);
        QTest::mouseClick(page->allAlarmsButton(), Qt::LeftButton);

        // The answer of the first current-alarm request after the click.
        QJsonArray served;
        bool answered = false;
        QElapsedTimer clock;
        clock.start();
        // Every 50 ms, for up to 10 s, rescans the log after the count. The first request to the
        // current-alarm path fixes its seq, and the answer with that seq supplies
        // body.data.alarmList.
        while (!answered && clock.elapsed() < 10000) {
            QTest::qWait(50);
            const QList<QJsonObject> lines = sim->logLines().mid(seen);
            int seq = -1;
            for (const QJsonObject& line : lines) {
                if (seq < 0 && line.value("type").toString() == "request"
                    && line.value("path").toString() == "/api/alarm/curalarm")
                    seq = line.value("seq").toInt();
                if (seq >= 0 && line.value("type").toString() == "answer" && line.value("seq").toInt() == seq) {
                    served = QJsonDocument::fromJson(line.value("body").toString().toUtf8())
                                 .object()
                                 .value("data")
                                 .toObject()
                                 .value("alarmList")
                                 .toArray();
                    answered = true;
                    break;
                }
            }
        }
        QVERIFY2(answered, qPrintable(m.label + ": the card got no current-alarm request"));
        QVERIFY2(!served.isEmpty(), qPrintable(m.label + ": the card serves no alarm"));
        QTableWidget* table = page->alarmTable();
        // The answer reaches the page (the checks below tell what differs).
        QTest::qWaitFor(
            [&] {
                if (table->rowCount() != served.size())
                    return false;
                for (int r = 0; r < served.size(); ++r) {
                    const QTableWidgetItem* id = table->item(r, 0);
                    if (!id || id->text() != QString::number(served.at(r).toObject().value("id").toInt()))
                        return false;
                }
                return true;
            },
            kWaitSlackMs);
        const QString where = m.label + ": current alarms";
        if (table->rowCount() != served.size())
            faults << where + QStringLiteral(": %1 rows, the card serves %2 alarms")
                                  .arg(table->rowCount())
                                  .arg(served.size());
        // Each row's four columns must be the id, device, event and time of the alarm at the same
        // position.
        for (int r = 0; r < served.size() && r < table->rowCount(); ++r) {
            const QJsonObject alarm = served.at(r).toObject();
            const QStringList want = {QString::number(alarm.value("id").toInt()), alarm.value("device").toString(),
                                      alarm.value("event").toString(), alarm.value("time").toString()};
            QStringList shown;
            for (int c = 0; c < 4; ++c)
                shown << (table->item(r, c) ? table->item(r, c)->text() : QString());
            if (shown != want)
                faults << where + QStringLiteral(", row %1: shows \"%2\", the card serves \"%3\"")
                                      .arg(r + 1)
                                      .arg(shown.join(" | "), want.join(" | "));
        }
        frame->hide();
    }

private slots:
    void initTestCase()
    {
        // The simulators exist only for the card edition.
        if (serialEdition())
            QSKIP("card edition");
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        QVERIFY(setSoftwarePwd(passwordDigestText("abcd")));
        int port = 0;
        // Each simulator is given the port the previous one reports, starting from 0, and is
        // started on its model's own host with two alarms.
        for (const Model& m : models()) {
            auto sim = std::make_shared<CardSim>();
            const QString folder = m_dir.filePath("card-" + m.host);
            QDir().mkpath(folder);
            sim->setPort(port);
            QVERIFY2(sim->start(folder, m.options + QStringList{"--alarms", "2"}, m.host), qPrintable(m.host));
            port = sim->port();
            m_cards << sim;
        }
        // The first card's settings become the program defaults before AppContext reads them.
        QVERIFY(m_cards.first()->useAsProgramDefaults());
        QVERIFY(AppContext::instance().init());
        // The recorder is created before the window, so prompts raised during init are caught too.
        m_prompts = std::make_unique<PromptRecorder>();
        m_window = std::make_unique<CMainExe>();
        m_window->init();
        QVERIFY(m_window->overview());
    }
    void cleanup()
    {
        if (!m_window)
            return;
        // Removes the created devices so the next data row creates its card again.
        deleteAllRows();
        QCOMPARE(m_prompts->texts(), QStringList());
        QTest::qWait(200); // answers under way land
    }
    void cleanupTestCase()
    {
        // The window goes first, while the recorder still exists.
        m_window.reset();
        m_prompts.reset();
    }

    void pagesShowTheServedSettingsAndAlarms_data()
    {
        QTest::addColumn<QString>("label");
        for (const Model& m : models())
            QTest::newRow(qPrintable(m.label)) << m.label;
    }
    void pagesShowTheServedSettingsAndAlarms()
    {
        QFETCH(QString, label);
        const Model m = model(label);
        // Created under the automatic key; the row under the model's key appears only after the
        // card reports its model.
        create(cardRecord(m.createdKey, m.host));
        connectRow(m.createdKey);
        QTRY_VERIFY_WITH_TIMEOUT(row(m.key), 20000);
        QCOMPARE(AppContext::instance().currentDeviceName(), m.key);
        // The setting values of the first poll.
        QTRY_VERIFY_WITH_TIMEOUT(!profileOf(m.key).settingTable.systemSettings.isEmpty()
                                     && !profileOf(m.key).settingTable.systemSettings.first().value.isEmpty(),
                                 20000);

        QStringList faults;
        compareSettingPages(m, faults);
        // A QVERIFY inside the helper only returned from it, so the test stops here instead of
        // going on to the alarms.
        if (QTest::currentTestFailed())
            return;
        compareCurrentAlarms(m, faults);
        if (QTest::currentTestFailed())
            return;
        // Prints every mismatch on its own line, then one verify fails with their count.
        for (const QString& fault : faults)
            qWarning().noquote() << fault;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 cells differ (listed above)").arg(faults.size())));
    }
};

QTEST_MAIN(TestCardPageValuesSim)
#include "tst_cardpagevalues_sim.moc"
