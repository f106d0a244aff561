// The device creation page offscreen, once per edition (UPS_TEST_EDITION=2
// is the card edition), with the device list manager answering its bus
// queries: the rows, lists and defaults of each form, the COM list from the
// test's "comPorts.ini" (pseudo-terminals mapped to COM7 and COM8), the
// device key and the refusals of OK, and the card search over a scripted
// zeroconf browser.

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "app/textdictionary.h"
#include "cardsearchsupport.h"
#include "configsupport.h"
#include "host/comportmap.h"
#include "model/devicelistrole.h"
#include "monitor/cardsearch.h"
#include "monitor/createsurveywgt.h"
#include "monitor/searchipthread.h"
#include "monitor/surveilanceinfomgr.h"
#include "monitor/surveillancelistwgt.h"
#include "pagesupport.h"
#include "ptysupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

namespace {

// Template keys seeded into the context by init; kCardModel is the only model the card form
// offers.
const QString kKv11 = QStringLiteral("KV11(1-3kVA)");
const QString kKv31 = QStringLiteral("KV31(10-20kVA)");
const QString kCardModel = QStringLiteral("SNMP(Auto)");

// A model template as the description loader stores it.
EXmlParser::DeviceProfile modelTemplate(const QString& model, const QString& visualData)
{
    // Only the name, visual data and model type are set. createSerialDevice later checks that the
    // visual data reaches the created device's copy of the profile.
    EXmlParser::DeviceProfile profile;
    profile.baseInfo.Name = model;
    profile.baseInfo.VisualDataInfo = visualData;
    profile.baseInfo.DeviceModelType = QStringLiteral("KV");
    return profile;
}

// Counts the announcements of new devices on the bus while it lives (the
// record travels by reference, which QSignalSpy cannot keep).
struct CreationCount {
    // Incremented by the lambda below once per announcement.
    int count = 0;
    // The connection is made as the object is built, so counting starts where a test declares it,
    // before OkBtnClicked.
    QMetaObject::Connection connection = QObject::connect(
        AppContext::instance().messageBus(), &CMessageBus::sigCreateSurveyDevice,
        [this](EXmlParser::DeviceBaseInfo&) { ++count; });
    // Disconnecting at scope end stops later announcements from reaching a lambda whose captured
    // this is gone.
    ~CreationCount() { QObject::disconnect(connection); }
};

} // namespace

// Each test gets a fresh discovery fake, prompt recorder, manager and page from init, torn down in
// reverse by cleanup. The settings folder, language tables and the two pseudo-terminals live for
// the whole run.
class TestCreateSurveyWgt : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Loaded once in initTestCase; english() reads its second table.
    LanguageTables m_languages;
    // Real terminal devices the COM map points at, so COM7 and COM8 name lines that exist.
    PseudoTerminal m_com7;
    PseudoTerminal m_com8;
    std::unique_ptr<FakeCardDiscovery> m_discovery;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<SurveilanceInfoMgr> m_mgr;
    std::unique_ptr<CreateSurveyWgt> m_page;

    // The edition comes from the test environment; every edition-specific test skips itself in the
    // other edition.
    bool cardEdition() const { return testEdition() == 2; }
    SurveillanceListWgt* list() const { return m_mgr->deviceList(); }
    // Looks up the Chinese source text in table 1; a text missing from the table gives an empty
    // string, so the comparison then fails.
    QString english(const char* source) const { return m_languages.languages[1].value(QString::fromUtf8(source)); }
    static QString selectedKey() { return AppContext::instance().currentDeviceName(); }
    // True only when the context stores a profile under the key; the profile read is thrown away.
    static bool hasProfile(const QString& key)
    {
        EXmlParser::DeviceProfile profile;
        return AppContext::instance().getDeviceProfile(key, profile);
    }

    // Waits until the window is exposed, because isVisible checks and label geometry mean nothing
    // before that. A failing QVERIFY here returns only from this helper.
    void showPage()
    {
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    }
    // setCurrentText on a combo that is not editable only selects an existing item. An unknown
    // model or port therefore leaves the previous choice in place.
    void fillSerial(const QString& model, const QString& com, const QString& address)
    {
        m_page->modelCombo()->setCurrentText(model);
        m_page->comPortCombo()->setCurrentText(com);
        m_page->addressEdit()->setText(address);
    }
    // Runs one card search to its first reports.
    void searchUntil(int listed)
    {
        // Polls until the found-address combo holds the given count, which means the first reports
        // have arrived.
        QTest::mouseClick(m_page->refreshButton(), Qt::LeftButton);
        QTRY_COMPARE(m_page->foundAddressCombo()->count(), listed);
    }

private slots:
    // Settings and the COM map file live in the temporary folder. Port 9 is mapped to a path that
    // does not exist, so it must not be offered.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        initProgramResources();
        useSettingsFolder(m_dir.path(), testEdition());
        QVERIFY(installLanguageFile(1));
        QVERIFY(m_languages.load());
        QVERIFY(!m_com7.path().isEmpty() && !m_com8.path().isEmpty());
        ComPortMap::setFilePath(m_dir.filePath("comPorts.ini"));
        QVERIFY(ComPortMap::mapPort(7, m_com7.path()));
        QVERIFY(ComPortMap::mapPort(8, m_com8.path()));
        QVERIFY(ComPortMap::mapPort(9, m_dir.filePath("gone"))); // no such line: not offered
    }
    // Templates are re-added before each test because cleanup removes every key in the device map,
    // templates included. The dictionary goes back to English because some tests switch it.
    void init()
    {
        AppContext& context = AppContext::instance();
        context.setDeviceProfile(kKv31, modelTemplate(kKv31, "ThreePhaseVisualData"));
        context.setDeviceProfile(kKv11, modelTemplate(kKv11, "SinglePhaseVisualData"));
        context.setDeviceProfile(kCardModel, modelTemplate(kCardModel, "SnmpThreePhaseVisualData"));
        loadTextDictionary(1);
        m_discovery = std::make_unique<FakeCardDiscovery>();
        m_prompts = std::make_unique<PromptRecorder>();
        m_mgr = std::make_unique<SurveilanceInfoMgr>();
        m_page = std::make_unique<CreateSurveyWgt>();
    }
    // The page goes first, and no search thread may outlive it. Then every device key and its lock
    // entry are removed, so the next test starts from an empty list.
    void cleanup()
    {
        m_page.reset();
        QVERIFY(searchIpThread::liveCount() == 0);
        m_mgr.reset();
        m_prompts.reset();
        m_discovery.reset();
        const QStringList keys = AppContext::instance().getDeviceMap().keys();
        for (const QString& key : keys) {
            AppContext::instance().removeDevice(key);
            removeUpsLockInfo(key);
        }
    }

    // ---- serial form

    void serialFormRowsAndDefaults()
    {
        if (cardEdition())
            QSKIP("serial edition");
        // Edition 1 gives the serial form at a fixed size of 320 by 260.
        QCOMPARE(m_page->edition(), 1);
        QCOMPARE(m_page->size(), QSize(320, 260));
        // The templates in the map's key order.
        QCOMPARE(comboItems(m_page->modelCombo()), QStringList({kKv11, kKv31, kCardModel}));
        // The first template is preselected, and the combo can neither be edited nor focused.
        QCOMPARE(m_page->modelCombo()->currentIndex(), 0);
        QVERIFY(!m_page->modelCombo()->isEditable());
        QCOMPARE(m_page->modelCombo()->focusPolicy(), Qt::NoFocus);
        QCOMPARE(comboItems(m_page->baudRateCombo()),
                 QStringList({"9600", "2400", "4800", "1200", "14400", "19200", "38400", "115200"}));
        QCOMPARE(m_page->baudRateCombo()->currentText(), QString("9600"));
        QCOMPARE(comboItems(m_page->protocolCombo()), QStringList({"ASCII", "RTU"}));
        QCOMPARE(m_page->protocolCombo()->currentText(), QString("ASCII"));
        QCOMPARE(m_page->addressEdit()->text(), QString("1"));
        QCOMPARE(m_page->tcpPortEdit()->text(), QString("502"));
        QCOMPARE(m_page->nicknameEdit()->maxLength(), 20);
        // The card widgets are not built at all in the serial form; their accessors return null.
        QVERIFY(!m_page->ipEdit() && !m_page->foundAddressCombo() && !m_page->refreshButton());

        // Labels are only checked after showing, since visibility needs an exposed window; each
        // shows its English text plus a colon.
        showPage();
        for (const char* row : {"机型", "波特率", "协议", "串口号", "串口地址", "设备昵称"}) {
            QLabel* label = m_page->rowLabel(row);
            QVERIFY2(label && label->isVisible(), row);
            QCOMPARE(label->text(), english(row) + ":");
        }
        // The TCP port row exists but stays hidden, even after switching to RTU.
        for (const char* row : {"端口号", "IP地址"})
            QVERIFY2(m_page->rowLabel(row) && !m_page->rowLabel(row)->isVisible(), row);
        QVERIFY(!m_page->tcpPortEdit()->isVisible());
        m_page->protocolCombo()->setCurrentText("RTU");
        QVERIFY(!m_page->tcpPortEdit()->isVisible());

        // The address field takes 1 to 254 while typing.
        const QValidator* validator = m_page->addressEdit()->validator();
        // The field's validator accepts 1 to 254 while typing. The OK check narrows this to 1 to
        // 247, as badSlaveAddress shows with 248.
        int pos = 0;
        for (QString text : {"0", "255", "1000"})
            QVERIFY2(validator->validate(text, pos) != QValidator::Acceptable, qPrintable(text));
        for (QString text : {"1", "247", "254"})
            QCOMPARE(validator->validate(text, pos), QValidator::Acceptable);
    }

    // The COM list is rebuilt from the map file each time the page is shown.
    void comPortsFromTheMapEachShow()
    {
        if (cardEdition())
            QSKIP("serial edition");
        showPage();
        QStringList ports = comboItems(m_page->comPortCombo());
        QVERIFY2(ports.contains("COM7") && ports.contains("COM8"), qPrintable(ports.join(",")));
        QVERIFY(!ports.contains("COM9"));
        m_page->comPortCombo()->setCurrentText("COM8");

        // COM12 is mapped while the page is hidden; showing the page again must list it and keep
        // COM8 chosen.
        PseudoTerminal another;
        QVERIFY(ComPortMap::mapPort(12, another.path()));
        m_page->hide();
        showPage();
        ports = comboItems(m_page->comPortCombo());
        QVERIFY(ports.contains("COM12"));
        QCOMPARE(m_page->comPortCombo()->currentText(), QString("COM8")); // still offered: still chosen
        // Drops the COM12 entry so later tests see only COM7 and COM8 once this terminal is gone.
        IniFileSettings(ComPortMap::filePath())->remove("COMPORTS/12");
    }

    void createSerialDevice()
    {
        if (cardEdition())
            QSKIP("serial edition");
        showPage();
        // Declared before OK so that the announcement of the new device is counted.
        CreationCount created;
        QSignalSpy clicked(AppContext::instance().messageBus(), &CMessageBus::sigClickCreateDevice);
        fillSerial(kKv11, "COM7", "12");
        m_page->baudRateCombo()->setCurrentText("19200");
        m_page->protocolCombo()->setCurrentText("RTU");
        m_page->nicknameEdit()->setText("机房A");
        m_page->OkBtnClicked();
        // KV11 on COM7 at address 12 gives "07" + "012".
        const QString key = "KV11(1-3kVA)_07012";
        QCOMPARE(m_prompts->prompts().size(), 0);
        QCOMPARE(created.count, 1);
        QCOMPARE(clicked.count(), 1);
        QListWidgetItem* item = m_mgr->deviceItem(key);
        QVERIFY(item);
        // A new list item starts in the CREATE state and carries the form's entries.
        QCOMPARE(item->data(DeviceListRole::ConnState).toString(), QString("CREATE"));
        QCOMPARE(item->data(DeviceListRole::ComPort).toString(), QString("COM7"));
        QCOMPARE(item->data(DeviceListRole::Address).toString(), QString("12"));
        QCOMPARE(item->data(DeviceListRole::BaudRate).toString(), QString("19200"));
        QCOMPARE(item->data(DeviceListRole::Protocol).toString(), QString("RTU"));
        QCOMPARE(item->data(DeviceListRole::TcpPort).toInt(), 502);
        QCOMPARE(item->data(DeviceListRole::DisplayName).toString(), QString("机房A"));
        QCOMPARE(selectedKey(), key);
        QCOMPARE(m_mgr->selectedDeviceName(), key);
        // A created device closes the page; a refusal would have left it open.
        QVERIFY(m_page->isHidden()); // a created device closes the page
        // A copy of the template, with the record's connection.
        EXmlParser::DeviceProfile profile;
        QVERIFY(AppContext::instance().getDeviceProfile(key, profile));
        QCOMPARE(profile.baseInfo.VisualDataInfo, QString("SinglePhaseVisualData"));
        QCOMPARE(profile.baseInfo.comPort, QString("COM7"));

        // The same line and address with another model: refused, and the
        // page stays open with the entries.
        showPage();
        // Same line and address with another model: the endpoint clash is found without regard to
        // model.
        fillSerial(kKv31, "COM7", "12");
        m_page->OkBtnClicked();
        QVERIFY(m_page->isVisible());
        QCOMPARE(m_prompts->prompts().size(), 1);
        QCOMPARE(m_prompts->prompts().first().first, QString("PROMPT"));
        QCOMPARE(m_prompts->texts().first(), english("设备地址重复"));
        // A refused entry adds no list item and no profile, and announces nothing.
        QCOMPARE(list()->count(), 1);
        QVERIFY(!hasProfile("KV31(10-20kVA)_07012"));
        QCOMPARE(created.count, 1);

        // The same address on another line: accepted.
        fillSerial(kKv31, "COM8", "12");
        // The prompt count stays at one, so this OK raised no new prompt.
        m_page->OkBtnClicked();
        QCOMPARE(m_prompts->prompts().size(), 1);
        QCOMPARE(list()->count(), 2);
        QVERIFY(m_mgr->deviceItem("KV31(10-20kVA)_08012"));
        QCOMPARE(selectedKey(), QString("KV31(10-20kVA)_08012"));
        // The entries stay for the next device.
        QCOMPARE(m_page->comPortCombo()->currentText(), QString("COM8"));
        QCOMPARE(m_page->addressEdit()->text(), QString("12"));
    }

    // 248 passes the typing validator but is refused at OK. Empty text is refused there too.
    void badSlaveAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("0 (broadcast)") << "0";
        QTest::newRow("248") << "248";
        QTest::newRow("empty") << "";
    }
    void badSlaveAddress()
    {
        if (cardEdition())
            QSKIP("serial edition");
        QFETCH(QString, address);
        showPage();
        CreationCount created;
        fillSerial(kKv11, "COM7", address);
        m_page->OkBtnClicked();
        QCOMPARE(m_prompts->texts(), QStringList{english("串口地址须为1到247")});
        QCOMPARE(created.count, 0);
        QCOMPARE(list()->count(), 0);
        // Three entries: the templates that init seeded, with no device added.
        QCOMPARE(AppContext::instance().getDeviceMap().size(), 3); // the templates only
    }

    // The template is removed after the page was built, so the model is still offered. The card
    // edition types an IP without showing the page.
    void modelWithoutTemplate()
    {
        CreationCount created;
        // The template goes after the page offered it.
        AppContext::instance().removeDevice(cardEdition() ? kCardModel : kKv31);
        if (cardEdition()) {
            m_page->ipEdit()->setText("10.20.30.40");
        } else {
            showPage();
            fillSerial(kKv31, "COM7", "3");
        }
        // The missing template is caught at OK time.
        m_page->OkBtnClicked();
        QCOMPARE(m_prompts->texts(), QStringList{english("该机型没有设备描述文件")});
        QCOMPARE(created.count, 0);
        QCOMPARE(list()->count(), 0);
    }

    // The combos differ by edition: model and found addresses in the card form, the four serial
    // lists otherwise.
    void comboWheelChangesNothing()
    {
        const QList<QComboBox*> combos =
            cardEdition() ? QList<QComboBox*>{m_page->modelCombo(), m_page->foundAddressCombo()}
                          : QList<QComboBox*>{m_page->modelCombo(), m_page->baudRateCombo(), m_page->protocolCombo(),
                                              m_page->comPortCombo()};
        showPage();
        for (QComboBox* combo : combos) {
            // An extra item gives the wheel somewhere to turn, so an unchanged index proves the
            // wheel was ignored.
            combo->addItem("extra"); // something to turn to
            const int index = combo->currentIndex();
            const QPoint center = combo->rect().center();
            // One notch downward (delta -120), sent to the combo's centre.
            QWheelEvent wheel(center, combo->mapToGlobal(center), QPoint(0, -120), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(combo, &wheel);
            QCOMPARE(combo->currentIndex(), index);
        }
    }

    // Every row label shows its whole text in the program's font, in both
    // languages.
    void labelsShowWholeTexts()
    {
        // Language 1 (English) runs first, then 0 (Chinese).
        QVERIFY(useProgramFont());
        const QList<const char*> rows = cardEdition()
                                            ? QList<const char*>{"IP地址", "搜索IP地址", "协议", "设备昵称"}
                                            : QList<const char*>{"机型", "波特率", "协议", "串口号", "串口地址", "设备昵称"};
        for (int language : {1, 0}) {
            loadTextDictionary(language);
            // The page is rebuilt so its layout is worked out in the current font and language.
            m_page.reset(); // built anew in the font and the language
            m_page = std::make_unique<CreateSurveyWgt>();
            showPage();
            for (const char* row : rows) {
                const QLabel* label = m_page->rowLabel(row);
                QVERIFY2(labelShowsWholeText(label),
                         qPrintable(QString("language %1: \"%2\" in %3 px").arg(language).arg(label->text()).arg(label->width())));
            }
        }
    }

    // After switching to dictionary 0, a RetranslateEvent must reset the labels to the Chinese
    // source texts and the refresh tool tip to "刷新".
    void retranslates()
    {
        const char* row = cardEdition() ? "搜索IP地址" : "串口地址";
        QCOMPARE(m_page->rowLabel(row)->text(), english(row) + ":");
        loadTextDictionary(0);
        RetranslateEvent event;
        QApplication::sendEvent(m_page.get(), &event);
        QCOMPARE(m_page->rowLabel(row)->text(), QString::fromUtf8(row) + ":");
        QCOMPARE(m_page->rowLabel("设备昵称")->text(), QString("设备昵称:"));
        if (cardEdition()) {
            QCOMPARE(m_page->rowLabel("协议")->text(), QString("协议:"));
            QCOMPARE(m_page->refreshButton()->toolTip(), QString("刷新"));
        } else {
            QCOMPARE(m_page->rowLabel("机型")->text(), QString("机型:"));
        }
    }

    // OK first makes KV11 on COM8 at address 5 the selected device. setDeviceJson with an
    // unselected name must leave the form alone, while the selected name fills it from that
    // device's record.
    void formTakesTheSelectedDevice()
    {
        if (cardEdition())
            QSKIP("serial edition");
        showPage();
        fillSerial(kKv11, "COM8", "5");
        m_page->protocolCombo()->setCurrentText("RTU");
        m_page->baudRateCombo()->setCurrentText("2400");
        m_page->OkBtnClicked();
        QCOMPARE(selectedKey(), QString("KV11(1-3kVA)_08005"));
        fillSerial(kKv11, "COM7", "9");
        m_page->protocolCombo()->setCurrentText("ASCII");
        m_page->setDeviceJson({{"DeviceName", "KV11(1-3kVA)_07001"}}); // not the selected device
        QCOMPARE(m_page->comPortCombo()->currentText(), QString("COM7"));
        m_page->setDeviceJson({{"DeviceName", "KV11(1-3kVA)_08005"}});
        QCOMPARE(m_page->comPortCombo()->currentText(), QString("COM8"));
        QCOMPARE(m_page->addressEdit()->text(), QString("5"));
        QCOMPARE(m_page->protocolCombo()->currentText(), QString("RTU"));
        QCOMPARE(m_page->baudRateCombo()->currentText(), QString("2400"));
    }

    // ---- card form

    void cardFormRowsAndDefaults()
    {
        if (!cardEdition())
            QSKIP("card edition");
        // Edition 2 builds no serial widgets; only the card model is offered and the address list
        // starts empty.
        QCOMPARE(m_page->edition(), 2);
        QVERIFY(!m_page->comPortCombo() && !m_page->addressEdit() && !m_page->baudRateCombo());
        QCOMPARE(comboItems(m_page->modelCombo()), QStringList{kCardModel});
        QVERIFY(m_page->ipEdit()->text().isEmpty());
        QCOMPARE(m_page->foundAddressCombo()->count(), 0);
        // The refresh button is identified by the object name "Update" and has a fixed size of 30
        // by 30.
        QCOMPARE(m_page->refreshButton()->objectName(), QString("Update"));
        QCOMPARE(m_page->refreshButton()->size(), QSize(30, 30));
        QCOMPARE(m_page->refreshButton()->toolTip(), english("刷新"));
        QCOMPARE(m_page->nicknameEdit()->maxLength(), 20);
        showPage();
        for (const char* row : {"IP地址", "搜索IP地址", "协议", "设备昵称"})
            QCOMPARE(m_page->rowLabel(row)->text(), english(row) + ":");
        // The IP field takes only what can become an address.
        QString text = "10.20.30.400";
        int pos = 0;
        // An octet over 255 is Invalid, not Intermediate, so it cannot be typed at all.
        QCOMPARE(m_page->ipEdit()->validator()->validate(text, pos), QValidator::Invalid);
    }

    // The page is reset before the template goes, so the new page is built without it. Its model
    // combo is empty and it logs the list it found.
    void cardFormWithoutTemplate()
    {
        if (!cardEdition())
            QSKIP("card edition");
        m_page.reset();
        AppContext::instance().removeDevice(kCardModel);
        LogCapture log;
        m_page = std::make_unique<CreateSurveyWgt>();
        QCOMPARE(m_page->modelCombo()->count(), 0);
        QVERIFY(log.contains("SNMP strList: "));
        m_page->ipEdit()->setText("10.20.30.40");
        m_page->OkBtnClicked();
        QCOMPARE(m_prompts->texts(), QStringList{english("该机型没有设备描述文件")});
        // With no model, no profile is stored under the bare endpoint key.
        QVERIFY(!hasProfile("_10.20.30.40"));
        QCOMPARE(list()->count(), 0);
    }

    // The card key is the card model, an underscore and the typed IP.
    void createCardDevice()
    {
        if (!cardEdition())
            QSKIP("card edition");
        showPage();
        m_page->ipEdit()->setText("10.20.30.40");
        m_page->nicknameEdit()->setText("柜1");
        m_page->OkBtnClicked();
        const QString key = "SNMP(Auto)_10.20.30.40";
        QVERIFY(m_prompts->prompts().isEmpty());
        QListWidgetItem* item = m_mgr->deviceItem(key);
        QVERIFY(item);
        QCOMPARE(item->data(DeviceListRole::Protocol).toString(), QString("HTTP"));
        QCOMPARE(item->data(DeviceListRole::IpAddress).toString(), QString("10.20.30.40"));
        QCOMPARE(item->data(DeviceListRole::ConnState).toString(), QString("CREATE"));
        QCOMPARE(selectedKey(), key);
        QVERIFY(m_page->isHidden());

        showPage();
        m_page->OkBtnClicked();
        QVERIFY(m_page->isVisible());
        QCOMPARE(m_prompts->texts(), QStringList{english("IP地址重复")});
        QCOMPARE(list()->count(), 1);
    }

    void badIpAddress_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::newRow("empty") << "";
        QTest::newRow("partial") << "10.20.";
        QTest::newRow("three parts") << "10.20.30";
    }
    // Anything short of four octets is refused at OK time.
    void badIpAddress()
    {
        if (!cardEdition())
            QSKIP("card edition");
        QFETCH(QString, ip);
        CreationCount created;
        m_page->ipEdit()->setText(ip);
        m_page->OkBtnClicked();
        QCOMPARE(m_prompts->texts(), QStringList{english("请输入完整的IP地址")});
        QCOMPARE(created.count, 0);
        QCOMPARE(list()->count(), 0);
    }

    void searchListsCardAddresses()
    {
        if (!cardEdition())
            QSKIP("card edition");
        // Only names of exactly three underscore-separated parts whose last part is an IPv4
        // address are listed, as the expected result shows: two of the five.
        m_discovery->setScript({added("lab_2_10.20.30.40"), added("lab_10.0.0.1"), added("a_b_c_10.0.0.2"),
                                added("lab_2_host.example"), added("lab2_7_10.20.30.41")});
        showPage();
        QTest::mouseClick(m_page->refreshButton(), Qt::LeftButton);
        // Refresh is disabled while a search runs and enabled again once reports arrive.
        QVERIFY(!m_page->refreshButton()->isEnabled());
        QTRY_COMPARE(comboItems(m_page->foundAddressCombo()), QStringList({"10.20.30.40", "10.20.30.41"}));
        QVERIFY(m_page->refreshButton()->isEnabled());
        // A found address is not typed for the operator ...
        QVERIFY(m_page->ipEdit()->text().isEmpty());
        // ... but choosing one fills the field.
        m_page->foundAddressCombo()->setFocus();
        // End and Home move the chosen address, and each change is copied into the IP field.
        QTest::keyClick(m_page->foundAddressCombo(), Qt::Key_End);
        QCOMPARE(m_page->ipEdit()->text(), QString("10.20.30.41"));
        QTest::keyClick(m_page->foundAddressCombo(), Qt::Key_Home);
        QCOMPARE(m_page->ipEdit()->text(), QString("10.20.30.40"));

        // A typed address wins over the list.
        m_page->ipEdit()->setText("10.1.2.3");
        m_page->OkBtnClicked();
        QVERIFY(m_mgr->deviceItem("SNMP(Auto)_10.1.2.3"));
        // With the field empty, the chosen address counts.
        m_page->ipEdit()->clear();
        m_page->OkBtnClicked();
        QVERIFY(m_mgr->deviceItem("SNMP(Auto)_10.20.30.40"));
        QVERIFY(m_prompts->prompts().isEmpty());
        // The search goes on after the first report.
        QVERIFY(m_page->cardSearch()->isSearching());
    }

    // No name in the script holds an address, so the 300 ms limit runs out. The stale list item is
    // cleared, a warning is shown, and the typed IP survives.
    void searchWithoutReportFails()
    {
        if (!cardEdition())
            QSKIP("card edition");
        // The search's timer starts with the default time limit before this test shortens it.
        QCOMPARE(m_page->cardSearch()->findChild<QTimer*>()->interval(), CardSearch::kTimeLimitMs);
        m_discovery->setScript({added("lab_2_host.example"), added("a_b_c_d")});
        m_page->cardSearch()->setTimeLimit(300);
        m_page->cardSearch()->setGraces(kJoinGraceMs, kJoinGraceMs);
        showPage();
        m_page->foundAddressCombo()->addItem("10.9.9.9"); // from an earlier search
        m_page->ipEdit()->setText("10.1.2.3");
        QTest::mouseClick(m_page->refreshButton(), Qt::LeftButton);
        QTRY_COMPARE(m_prompts->prompts().size(), 1);
        QCOMPARE(m_prompts->prompts().first(), qMakePair(QString("Warning"), QString("Search IP Fail!")));
        QCOMPARE(m_page->foundAddressCombo()->count(), 0);
        QVERIFY(m_page->refreshButton()->isEnabled());
        QVERIFY(!m_page->cardSearch()->isRunning());
        QCOMPARE(m_page->ipEdit()->text(), QString("10.1.2.3")); // the operator's entry stays
        QCOMPARE(searchIpThread::liveCount(), 0);
    }

    // With the discovery service missing, a warning is raised at once and no browser is ever
    // started.
    void searchWithoutDnssdService()
    {
        if (!cardEdition())
            QSKIP("card edition");
        m_discovery->setAvailable(false);
        m_discovery->setScript({added("lab_2_10.20.30.40")});
        showPage();
        QTest::mouseClick(m_page->refreshButton(), Qt::LeftButton);
        QTRY_COMPARE(m_prompts->prompts().size(), 1);
        QCOMPARE(m_prompts->prompts().first().first, QString("Warning"));
        QCOMPARE(m_prompts->texts().first(), english("未能检测到Bonjour服务,请检查该服务是否已正确启动."));
        QVERIFY(m_page->refreshButton()->isEnabled());
        QVERIFY(!m_page->cardSearch()->isRunning());
        // Gives any late browser start time to happen before the started count is read.
        QTest::qWait(100);
        QCOMPARE(FakeCardBrowser::started().loadAcquire(), 0);
        QCOMPARE(m_page->foundAddressCombo()->count(), 0);
        QCOMPARE(searchIpThread::liveCount(), 0);
    }

    // The second script reports after 150 ms, so the empty list right after the click can be seen
    // before the new address arrives.
    void refreshEmptiesTheListFirst()
    {
        if (!cardEdition())
            QSKIP("card edition");
        m_discovery->setScript({added("lab_2_10.20.30.40")});
        showPage();
        searchUntil(1);
        m_discovery->setScript({added("lab_2_10.20.30.50")}, 150);
        QTest::mouseClick(m_page->refreshButton(), Qt::LeftButton);
        QCOMPARE(m_page->foundAddressCombo()->count(), 0);
        QTRY_COMPARE(comboItems(m_page->foundAddressCombo()), QStringList{"10.20.30.50"});
    }

    // An empty script keeps the search running. Destroying the page must end its thread and every
    // browser without raising a prompt. A new page is built so that cleanup has one to reset.
    void destroyedDuringASearch()
    {
        if (!cardEdition())
            QSKIP("card edition");
        m_discovery->setScript({});
        m_page->cardSearch()->setGraces(kJoinGraceMs, kJoinGraceMs);
        showPage();
        QTest::mouseClick(m_page->refreshButton(), Qt::LeftButton);
        QTRY_VERIFY(m_page->cardSearch()->isSearching());
        QPointer<QThread> thread = m_page->cardSearch()->searchThread();
        QVERIFY(thread && thread->isRunning());
        m_page.reset();
        QVERIFY(thread.isNull());
        QCOMPARE(searchIpThread::liveCount(), 0);
        QCOMPARE(FakeCardBrowser::live().loadAcquire(), 0);
        QVERIFY(m_prompts->prompts().isEmpty());
        m_page = std::make_unique<CreateSurveyWgt>();
    }
};

// Widgets are built, so a full application is needed.
QTEST_MAIN(TestCreateSurveyWgt)
#include "tst_createsurveywgt.moc"
