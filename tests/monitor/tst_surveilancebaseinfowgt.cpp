// The device information page: the rows a serial and a card device show,
// the card's identity texts once the card decoder stored them, the
// nickname, openings for a device that is not the selected one, refilling
// for another device and the label texts in both languages.

#include "app/appcontext.h"
#include "app/textdictionary.h"
#include "decode/snmpdataparser.h"
#include "devicelistsupport.h"
#include "link/cardrequest.h"
#include "monitor/surveilancebaseinfowgt.h"
#include "monitor/surveillancelistwgt.h"

#include <QDockWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using Page = SurveilanceBaseInfoWgt;
using RowList = QList<int>;

namespace {

// Both kSerial and kOther are used for serial records and kCard for a card record; cleanup removes
// all three, whichever ones a test listed.
const QString kSerial = QStringLiteral("KV31(10-20kVA)_01002");
const QString kCard = QStringLiteral("SNMP(Auto)_192.168.1.20");
const QString kOther = QStringLiteral("ZND(60-1200kVA)_05002");

// visibleRows collects row indices in ascending order, so these lists compare equal only if they
// follow the Row enum's order.
const RowList kSerialRows{Page::RowDeviceName, Page::RowComPort, Page::RowBaudRate,
                          Page::RowProtocol,   Page::RowAddress, Page::RowNickname};
const RowList kCardRows{Page::RowDeviceName,   Page::RowProtocol,     Page::RowIpAddress,
                        Page::RowSnmpProtocol, Page::RowSerialNumber, Page::RowNickname};
// emptyForm compares label(row) with kLabelTexts[row] plus ":", so this array must have an entry
// for every row index below RowCount, in enum order.
const char* const kLabelTexts[] = {"设备名", "串口号", "波特率", "协议", "串口地址",
                                   "端口号", "IP地址", "SNMP协议", "系列号", "设备昵称"};

// Wraps data in the success envelope (code 0, msg "success") and serialises it as compact JSON,
// which is the reply text dispatchReply takes.
QString cardAnswer(const QJsonObject& data)
{
    const QJsonObject answer{{"code", 0}, {"msg", "success"}, {"data", data}};
    return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

} // namespace

class TestSurveilanceBaseInfoWgt : public QObject
{
    Q_OBJECT
    std::unique_ptr<SurveillanceListWgt> m_list;
    std::unique_ptr<Page> m_page;
    LanguageTables m_languages;

    // Valid only between init and cleanup, which create and reset m_page.
    Page& page() { return *m_page; }

    // Lists the device (with a profile) and makes it the selected one.
    QListWidgetItem* select(const EXmlParser::DeviceBaseInfo& info, bool withProfile = true)
    {
        // An already listed name reuses its row, so selecting the same record twice adds no second
        // row and leaves its profile as it was, whatever withProfile says.
        QListWidgetItem* item = m_list->deviceItem(info.Name);
        if (!item) {
            // With withProfile false the device is listed without a stored profile, as kOther is
            // in anotherDeviceRefillsEveryField.
            if (withProfile) {
                EXmlParser::DeviceProfile profile;
                profile.baseInfo.Name = info.Name;
                AppContext::instance().setDeviceProfile(info.Name, profile);
            }
            item = m_list->addDeviceItem(info);
        }
        // The page fills in only for this current item (see onlyTheSelectedDeviceFillsThePage).
        AppContext::instance().setCurrentItem(item);
        return item;
    }
    // Only the name is passed; the other texts the tests expect come from the listed record and
    // AppContext, not from this object.
    void open(const QString& name) { page().setDeviceJson(QJsonObject{{"DeviceName", name}}); }

    // Returns {-1} as soon as any row shows only its label or only its field, so such a row fails
    // every comparison with a real row list.
    RowList visibleRows()
    {
        RowList rows;
        for (int row = 0; row < Page::RowCount; ++row) {
            // isHidden is used because the page is not shown here: isVisible would report false
            // for every child of a hidden window.
            const bool label = !page().label(Page::Row(row))->isHidden();
            const bool field = !page().field(Page::Row(row))->isHidden();
            if (label != field)
                return {-1}; // a row shows half
            if (label)
                rows << row;
        }
        return rows;
    }
    // Hidden rows are included, so a text left in a hidden field is compared too; for example, the
    // RTU case expects "0" in the sixth field although that row is not in kSerialRows.
    QStringList fieldTexts()
    {
        QStringList texts;
        for (int row = 0; row < Page::RowCount; ++row)
            texts << page().field(Page::Row(row))->text();
        return texts;
    }

private slots:
    void initTestCase()
    {
        initProgramResources();
        QVERIFY(installLanguageFile(0));
        QVERIFY(m_languages.load());
    }
    // Each test function and each data row gets a fresh list and page, so rows and field texts do
    // not carry over.
    void init()
    {
        m_list = std::make_unique<SurveillanceListWgt>();
        m_page = std::make_unique<Page>();
    }
    void cleanup()
    {
        // The current item is cleared before the list that owns it is destroyed, so AppContext
        // holds no pointer to a deleted item.
        m_page.reset();
        AppContext::instance().clearCurrentItem();
        m_list.reset();
        for (const QString& name : {kSerial, kCard, kOther})
            AppContext::instance().removeDevice(name);
        // Restores language 0 after labelsFollowTheLanguage switched to 1, so later tests see the
        // labels emptyForm expects.
        loadTextDictionary(0);
    }

    void emptyForm()
    {
        QCOMPARE(page().size(), QSize(480, 270));
        // Equal minimum and maximum sizes mean the page cannot be resized.
        QCOMPARE(page().minimumSize(), page().maximumSize());
        QCOMPARE(visibleRows().size(), int(Page::RowCount));
        for (const QString& text : fieldTexts())
            QVERIFY(text.isEmpty());
        for (int row = 0; row < Page::RowCount; ++row) {
            QVERIFY(page().field(Page::Row(row))->isReadOnly());
            QCOMPARE(page().label(Page::Row(row))->text(), QString::fromUtf8(kLabelTexts[row]) + ":");
        }
        auto* dock = page().findChild<QDockWidget*>();
        QVERIFY(dock);
        QCOMPARE(dock->features(), QDockWidget::NoDockWidgetFeatures);
        QCOMPARE(dock->allowedAreas(), Qt::NoDockWidgetArea);
        QCOMPARE(dock->maximumHeight(), 270);
        QCOMPARE(dock->widget()->objectName(), QString("DockContentWgt"));
        QVERIFY(page().label(Page::RowDeviceName)->parentWidget() == dock->widget());
    }

    void rowsByProtocol_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<RowList>("rows");
        QTest::addColumn<QStringList>("texts");
        // Each texts list holds one entry per row, in row order, as fieldTexts returns them.
        QTest::newRow("RTU") << "RTU" << kSerialRows
                             << QStringList{kSerial, "COM7", "9600", "RTU", "2", "0", "", "", "", ""};
        QTest::newRow("ASCII") << "ASCII" << kSerialRows
                               << QStringList{kSerial, "COM7", "9600", "ASCII", "2", "0", "", "", "", ""};
        QTest::newRow("HTTP") << "HTTP" << kCardRows
                              << QStringList{kCard, "", "", "HTTP", "", "80", "192.168.1.20", "", "", ""};
        QTest::newRow("TCP") << "TCP" << kCardRows
                             << QStringList{kCard, "", "", "TCP", "", "80", "192.168.1.20", "", "", ""};
    }
    void rowsByProtocol()
    {
        QFETCH(QString, protocol);
        QFETCH(RowList, rows);
        QFETCH(QStringList, texts);
        EXmlParser::DeviceBaseInfo info;
        // The protocol chooses the kind of record: RTU and ASCII get a serial record with address
        // "2", anything else gets a card record. Its protocol is then overwritten with the tested
        // one.
        if (protocol == "RTU" || protocol == "ASCII") {
            info = serialRecord(kSerial, "COM7");
            info.address = "2";
        } else {
            info = cardRecord(kCard, "192.168.1.20");
        }
        info.protocol = protocol;
        select(info);
        open(info.Name);
        QCOMPARE(visibleRows(), rows);
        QCOMPARE(fieldTexts(), texts);
    }

    void cardIdentityFromTheDecoder()
    {
        select(cardRecord(kCard, "192.168.1.20"));
        SnmpDataParser* decoder = AppContext::instance().snmpDataParser();
        QVERIFY(decoder);
        const QJsonArray devices{QJsonObject{{"proto", 1}}};
        // The device list is dispatched before the home values, and both are dispatched before the
        // page is opened, so the page reads texts the decoder has already stored.
        decoder->dispatchReply(kCard, CardRequest::DeviceList, cardAnswer(QJsonObject{{"devList", devices}}));
        QJsonObject params;
        // The ids 10000 to 10116 give 117 parameters, all 0 except the one marked.
        for (int id = 10000; id < 10117; ++id)
            params.insert(QStringLiteral("2_0_%1").arg(id), id == 10069 ? 9 : 0); // model code 9
        decoder->dispatchReply(kCard, CardRequest::HomeValues, cardAnswer(QJsonObject{{"params", params}}));
        open(kCard);
        QCOMPARE(page().field(Page::RowSnmpProtocol)->text(), QString("VYKV31D"));
        QCOMPARE(page().field(Page::RowSerialNumber)->text(), QString("KVX31/11(6-20kVA)"));
    }

    void nickname_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << "" << "";
        QTest::newRow("nickname") << "机房A" << "机房A";
        // "KV31(10-20kVA)" is kSerial's name before the underscore; a nickname equal to it is
        // shown as empty.
        QTest::newRow("the model name") << "KV31(10-20kVA)" << "";
    }
    void nickname()
    {
        QFETCH(QString, nickname);
        QFETCH(QString, shown);
        select(serialRecord(kSerial, "COM7", nickname));
        open(kSerial);
        QCOMPARE(page().field(Page::RowNickname)->text(), shown);
    }

    void onlyTheSelectedDeviceFillsThePage()
    {
        // Both devices are listed, and kSerial, selected last, is the current one.
        select(serialRecord(kOther, "COM9"));
        select(serialRecord(kSerial, "COM7", "机房A"));
        open(kSerial);
        const QStringList before = fieldTexts();
        const RowList rows = visibleRows();
        // A device other than the selected one, an empty object, and an object keyed "Device"
        // instead of "DeviceName" must all leave the texts and rows unchanged.
        open(kOther);
        page().setDeviceJson(QJsonObject());
        page().setDeviceJson(QJsonObject{{"Device", kSerial}});
        QCOMPARE(fieldTexts(), before);
        QCOMPARE(visibleRows(), rows);
        // Without a selected device nothing fills in either.
        AppContext::instance().clearCurrentItem();
        open(kSerial);
        QCOMPARE(fieldTexts(), before);
    }

    void anotherDeviceRefillsEveryField()
    {
        select(cardRecord(kCard, "192.168.1.20", "机房A"));
        // These two texts appear in the RowSnmpProtocol and RowSerialNumber fields, as the
        // expected list shows.
        AppContext::instance().setCardProtoName(kCard, "VYZN33D");
        AppContext::instance().setCardStatusText(kCard, "ZN(10-200kVA)");
        open(kCard);
        QCOMPARE(fieldTexts(), (QStringList{kCard, "", "", "HTTP", "", "80", "192.168.1.20", "VYZN33D",
                                            "ZN(10-200kVA)", "机房A"}));

        EXmlParser::DeviceBaseInfo serial = serialRecord(kSerial, "COM7");
        serial.address = "2";
        select(serial);
        open(kSerial);
        // Moving to the serial device empties the two card texts and the nickname that the card
        // had filled.
        QCOMPARE(fieldTexts(), (QStringList{kSerial, "COM7", "9600", "RTU", "2", "0", "", "", "", ""}));
        QCOMPARE(visibleRows(), kSerialRows);

        // A device without a profile keeps the two card texts shown last.
        select(cardRecord(kCard, "192.168.1.20", "机房A"));
        open(kCard);
        // kOther is listed without a profile. Its name still fills in, but the card texts from
        // kCard remain.
        select(serialRecord(kOther, "COM9"), false);
        open(kOther);
        QCOMPARE(page().field(Page::RowSnmpProtocol)->text(), QString("VYZN33D"));
        QCOMPARE(page().field(Page::RowDeviceName)->text(), kOther);
    }

    void unknownProtocolKeepsTheRows()
    {
        EXmlParser::DeviceBaseInfo odd = serialRecord(kOther, "COM9");
        odd.protocol = "MODBUS";
        select(odd);
        open(kOther);
        // On a fresh page an unknown protocol leaves every row shown, as in emptyForm. After a
        // card device has been opened, the card rows stay.
        QCOMPARE(visibleRows().size(), int(Page::RowCount));
        QCOMPARE(page().field(Page::RowProtocol)->text(), QString("MODBUS"));

        select(cardRecord(kCard, "192.168.1.20"));
        open(kCard);
        select(odd);
        open(kOther);
        QCOMPARE(visibleRows(), kCardRows);
    }

    void labelsFollowTheLanguage()
    {
        // Every label text must have an entry in the loaded language tables before language 1 is
        // compared.
        for (const char* text : kLabelTexts)
            QVERIFY2(m_languages.translates(QString::fromUtf8(text)), text);
        loadTextDictionary(1);
        RetranslateEvent event;
        // The page relabels itself on RetranslateEvent; each label must then show the language-1
        // value followed by ":".
        QVERIFY(QCoreApplication::sendEvent(&page(), &event));
        for (int row = 0; row < Page::RowCount; ++row)
            QCOMPARE(page().label(Page::Row(row))->text(),
                     m_languages.languages[1].value(QString::fromUtf8(kLabelTexts[row])) + ":");
        // Checks one literal value that does not depend on the tables.
        QCOMPARE(page().label(Page::RowIpAddress)->text(), QString("IP address:"));
    }
};

QTEST_MAIN(TestSurveilanceBaseInfoWgt)
#include "tst_surveilancebaseinfowgt.moc"
