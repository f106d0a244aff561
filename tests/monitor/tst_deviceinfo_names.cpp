// The device information frame, as the page factory builds it and the
// program dresses it (its style sheet and font), shows the whole of every
// device name the program makes in the edition of the run, in both
// languages: the names of the models of the edition's descriptions in
// Config/ and of the models a device may report, with the longest
// endpoint ("_99247" of COM99, address 247; "_255.255.255.255"). In the
// card edition also every protocol name and model text a card reports. A
// field shows its text from the start and wide enough for all of it; the
// labels are whole, and nothing of the page is cut by its frame. Run once
// per edition, on a 1024 x 600 screen of an X server of the test's own
// (offscreen when Xvfb cannot be started), where the frame lies on the
// screen and is grabbed with the edition's longest name in each language
// ("deviceinfo-<edition>-<language>.png" under "screenshots/" or
// UPS_SCREENSHOT_DIR).

#include "app/appcontext.h"
#include "app/pagekinds.h"
#include "app/textdictionary.h"
#include "configsupport.h"
#include "decode/snmpdataparser.h"
#include "devicemgrsupport.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "grabsupport.h"
#include "model/devicelistrole.h"
#include "monitor/createdevicerules.h"
#include "monitor/modeldetection.h"
#include "monitor/surveilancebaseinfowgt.h"
#include "owndisplay.h"
#include "pagesupport.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Page = SurveilanceBaseInfoWgt;

namespace {

const QString kComPort = QStringLiteral("COM99");
const int kAddress = 247;
const QString kIp = QStringLiteral("255.255.255.255");

// The models a device of the edition may carry: the templates of the
// descriptions loaded and the models detection gives.
QStringList modelsOfEdition(int edition)
{
    QStringList models = CreateDeviceRules::modelTemplates(AppContext::instance().getDeviceMap().keys());
    const ModelDetection::ModelCodeTable tables = ModelDetection::initModelTables();
    if (edition == 2) {
        models << CreateDeviceRules::cardModel() << tables.cardModels << ModelDetection::cardFamilyFallback(0)
               << ModelDetection::cardFamilyFallback(1) << ModelDetection::cardModelFromProto(2)
               << ModelDetection::cardModelFromProto(3);
    } else {
        models << ModelDetection::kSerialAuto << tables.serialModels;
    }
    models.removeAll(ModelDetection::kNoModel);
    models.removeAll(QString());
    models.removeDuplicates();
    return models;
}

QString endpointOfEdition(int edition)
{
    return edition == 2 ? kIp : CreateDeviceRules::serialEndpoint(kComPort, kAddress);
}

// Whether a widget shows whole: no part of it is clipped by its parents.
bool shownWhole(const QWidget* widget)
{
    return widget->isVisible() && widget->visibleRegion() == QRegion(widget->rect());
}

} // namespace

class TestDeviceInfoNames : public QObject
{
    Q_OBJECT
    QTemporaryDir m_settings;
    std::unique_ptr<QWidget> m_mainWidget;
    QListWidget m_list;
    CFramelessWgt* m_frame = nullptr;
    Page* m_page = nullptr;

    // Lists the device as the device list records it (no nickname), selects
    // it and opens its frame in the language.
    void open(const QString& name, int language, const QString& snmpProtocol = QString(),
              const QString& serialNumber = QString())
    {
        m_list.clear();
        auto* item = new QListWidgetItem(&m_list);
        const bool card = testEdition() == 2;
        item->setData(DeviceListRole::DeviceName, name);
        item->setData(DeviceListRole::Protocol, card ? QStringLiteral("HTTP") : QStringLiteral("RTU"));
        item->setData(DeviceListRole::ComPort, kComPort);
        item->setData(DeviceListRole::BaudRate, QStringLiteral("115200"));
        item->setData(DeviceListRole::Address, QString::number(kAddress));
        item->setData(DeviceListRole::TcpPort, 80);
        item->setData(DeviceListRole::IpAddress, card ? kIp : QString());
        item->setData(DeviceListRole::DisplayName, name.section('_', 0, 0));
        EXmlParser::DeviceProfile profile;
        profile.baseInfo.Name = name;
        profile.baseInfo.snmpProtocol = snmpProtocol;
        profile.baseInfo.serialNumber = serialNumber;
        AppContext::instance().setDeviceProfile(name, profile);
        AppContext::instance().setCurrentItem(item);

        loadTextDictionary(language);
        for (QWidget* widget : {static_cast<QWidget*>(m_frame), static_cast<QWidget*>(m_page)}) {
            RetranslateEvent event;
            QCoreApplication::sendEvent(widget, &event);
        }
        m_frame->setDeviceJson(QJsonObject{{"DeviceName", name}});
        m_frame->showWgt();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        QCoreApplication::processEvents();
        QVERIFY(m_mainWidget->screen()->availableGeometry().contains(m_frame->frameGeometry()));
    }

    // Every field with a text shows it whole from its start; every label
    // shows its whole text; nothing of them is cut by the frame.
    void checkPage()
    {
        QVERIFY(shownWhole(m_page));
        const QWidget* content = m_page->findChild<QWidget*>(QStringLiteral("DockContentWgt"));
        QVERIFY(content && shownWhole(content));
        QVERIFY(content->height() >= content->minimumSizeHint().height()); // no row squeezed
        for (int row = 0; row < Page::RowCount; ++row) {
            const QLineEdit* field = m_page->field(Page::Row(row));
            const QLabel* label = m_page->label(Page::Row(row));
            if (field->isHidden())
                continue;
            QVERIFY2(shownWhole(field) && shownWhole(label), qPrintable(label->text()));
            QVERIFY2(labelShowsWholeText(label), qPrintable(label->text()));
            if (!field->text().isEmpty()) {
                const QString problem = lineEditTextProblem(field);
                QVERIFY2(problem.isEmpty(), qPrintable(label->text() + " " + problem));
            }
        }
    }

private slots:
    void initTestCase()
    {
        initProgramResources();
        QVERIFY(m_settings.isValid());
        useSettingsFolder(m_settings.path(), testEdition());
        QVERIFY(installLanguageFile(0));
        QVERIFY(linkProgramConfig());
        QVERIFY(AppContext::instance().init());
        QVERIFY(useProgramFont());
        QVERIFY(useProgramStyle());
        m_mainWidget = showMainWindowStandIn();
        QVERIFY(m_mainWidget);
        m_frame = createFramelessWgt(PageDeviceInfo);
        QVERIFY(m_frame);
        m_page = qobject_cast<Page*>(m_frame->contentWgt());
        QVERIFY(m_page);
    }

    void cleanupTestCase()
    {
        m_frame->hide();
        AppContext::instance().clearCurrentItem();
        AppContext::instance().setMainWidget(nullptr);
        m_mainWidget.reset();
        loadTextDictionary(0);
    }

    void everyNameShowsWhole_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("grab");
        const QStringList models = modelsOfEdition(testEdition());
        QVERIFY(models.size() >= 8);
        const QFontMetrics metrics(QApplication::font());
        QString longest;
        for (const QString& model : models) {
            if (metrics.horizontalAdvance(model) > metrics.horizontalAdvance(longest))
                longest = model;
        }
        for (int language : {0, 1}) {
            for (const QString& model : models) {
                const QString name = model + '_' + endpointOfEdition(testEdition());
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(language).arg(name)))
                    << language << name << (model == longest);
            }
        }
    }
    void everyNameShowsWhole()
    {
        QFETCH(int, language);
        QFETCH(QString, name);
        QFETCH(bool, grab);
        open(name, language);
        QCOMPARE(m_page->field(Page::RowDeviceName)->text(), name);
        checkPage();
        if (grab && QGuiApplication::platformName() == QLatin1String("xcb")) {
            const QImage shot = grabFromDisplay(m_frame, QStringLiteral("deviceinfo-%1-%2")
                                                             .arg(testEdition() == 2 ? "card" : "serial")
                                                             .arg(language ? "en" : "zh"));
            QCOMPARE(shot.size(), m_frame->size());
        }
    }

    // The card's own texts: its protocol name and the model text it reports.
    void everyCardTextShowsWhole_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("model");
        if (testEdition() != 2)
            return;
        SnmpDataParser parser;
        for (int language : {0, 1}) {
            for (int i = 0; i < parser.cardModelNames.size(); ++i) {
                const QString protocol = parser.cardProtocolNames.value(i % parser.cardProtocolNames.size());
                const QString model = parser.cardModelNames.at(i);
                QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(language).arg(protocol, model)))
                    << language << protocol << model;
            }
        }
    }
    void everyCardTextShowsWhole()
    {
        if (testEdition() != 2)
            QSKIP("a card's texts are shown in the card edition");
        QFETCH(int, language);
        QFETCH(QString, protocol);
        QFETCH(QString, model);
        open("SNMP(VYZN33D)_" + kIp, language, protocol, model);
        QCOMPARE(m_page->field(Page::RowSnmpProtocol)->text(), protocol);
        QCOMPARE(m_page->field(Page::RowSerialNumber)->text(), model);
        checkPage();
    }
};

UPS_TEST_MAIN_ON_OWN_DISPLAY(TestDeviceInfoNames, 1024, 600)
#include "tst_deviceinfo_names.moc"
