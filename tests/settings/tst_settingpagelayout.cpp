// The five setting pages of every sample model of this run's edition (the
// index files of resources/config; the "_card" run takes the card models)
// in Chinese and English, in the program's font, style and style sheet:
// each page filled from the model's description with the longest option
// of every combo box chosen, its forms in their slots as the user sees
// them. No label, option, value or title is cut, no form scrolls inside
// its slot, and nothing is wider than the page, which scrolls when its
// forms are taller. With UPS_SHOTS_DIR set every page is saved there as PNG
// files (its top and, when it scrolls, its end).

#include "app/appcontext.h"
#include "app/iconcachestyle.h"
#include "app/textdictionary.h"
#include "settings/batterysettingwgt.h"
#include "settings/codebitgridwgt.h"
#include "settings/customcodesettingwgt.h"
#include "settings/dyrcontactsettingwgt.h"
#include "settings/settingswgt.h"
#include "settings/sysbattsettingwgt.h"
#include "settings/sysratesettingwgt.h"
#include "settings/systemsettingwgt.h"

#include "../monitor/devicemgrsupport.h"
#include "pagesupport.h"
#include "testsupport.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtMath>
#include <QtTest>

#include <functional>
#include <memory>

using namespace EXmlParser;

namespace {

// The models of the edition's index files that describe settings.
QStringList sampleModels(int edition)
{
    const QDir folder(QStringLiteral(UPS_SOURCE_ROOT) + "/resources/config/DeviceInfoMgr");
    QStringList models;
    for (const QString& file : folder.entryList({edition == 2 ? "*_E.conf" : "*_C.conf"}, QDir::Files, QDir::Name)) {
        QSettings index(folder.filePath(file), QSettings::IniFormat);
        if (!index.value("DeviceInfo/SettingInfo").toString().isEmpty())
            models << index.value("DeviceInfo/Name").toString();
    }
    return models;
}

// The value of the option shown with the longest text.
QString longestOption(const SettingInfo& item)
{
    int widest = -1;
    QString value;
    const QFontMetrics metrics(QApplication::font());
    for (int j = 0; j < item.optionList.size() && j < item.optionValList.size(); ++j) {
        const int width = qMax(metrics.horizontalAdvance(dictText(item.optionList.at(j))),
                               metrics.horizontalAdvance(item.optionList.at(j)));
        if (width > widest) {
            widest = width;
            value = item.optionValList.at(j);
        }
    }
    return value;
}

void fillValues(QList<SettingInfo>& items)
{
    for (SettingInfo& s : items) {
        if (s.dataType == "ComboBox")
            s.value = longestOption(s);
        else if (s.dataType == "DateTimeEdit")
            s.value = "2031/07/19 06:42:15";
        else if (s.dataType == "TimeEdit")
            s.value = "07:00";
        else
            s.value = "1";
    }
}

void fillValues(DeviceSettingTable& t)
{
    for (QList<SettingInfo>* list : {&t.systemSettings, &t.inputContacts, &t.outputContacts, &t.asInputContacts,
                                     &t.asOutputContacts, &t.ratedSettings, &t.upsSettings})
        fillValues(*list);
    for (BatteryGroup& group : t.batteryGroups) {
        fillValues(group.items);
        if (!group.items.isEmpty())
            group.items[0].value = "0"; // the battery kind: lead-acid
    }
    for (QList<CodeGroup>* groups : {&t.customCodeGroups, &t.systemCodeGroups}) {
        for (CodeGroup& group : *groups) {
            for (CodeBitInfo& bit : group.items)
                bit.registerVal = "1";
        }
    }
}

// The width of a line of text as the widgets lay it out (shaped).
int textWidth(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    return qCeil(line.naturalTextWidth());
}

// Texts that do not show whole where they are: table cells in their
// column (check cells with their box), combo entries in the combo's text
// field, line editors' texts, date-time editors, dock titles.
QStringList cutTexts(QWidget* root)
{
    QStringList cut;
    for (QTableWidget* t : root->findChildren<QTableWidget*>()) {
        if (!t->isVisible())
            continue;
        // As the item view draws a cell: the text, the style's margin on
        // both sides, the grid line; a check box with its spacing before
        // the text.
        const int margins = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1) + 1;
        const int checkBox = t->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, t) + 8;
        for (int r = 0; r < t->rowCount(); ++r) {
            for (int c = 0; c < t->columnCount(); ++c) {
                const QTableWidgetItem* item = t->item(r, c);
                if (t->isRowHidden(r) || !item || item->text().isEmpty())
                    continue;
                const int needed = textWidth(item->text(), t->font()) + margins
                                   + (item->data(Qt::CheckStateRole).isValid() ? checkBox : 0);
                if (needed > t->columnWidth(c))
                    cut << QString("%1 (cell: %2 of %3 px)").arg(item->text()).arg(needed).arg(t->columnWidth(c));
            }
        }
    }
    for (QComboBox* combo : root->findChildren<QComboBox*>()) {
        if (!combo->isVisible())
            continue;
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = false;
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i) {
            if (textWidth(combo->itemText(i), combo->font()) > field.width())
                cut << combo->itemText(i);
        }
    }
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        if (!edit->isVisible() || qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
            continue;
        // Frame and the editor's own margin on both sides; the placeholder
        // shows while the editor is empty.
        for (const QString& text : {edit->text(), edit->isReadOnly() ? QString() : edit->placeholderText()}) {
            if (!text.isEmpty() && textWidth(text, edit->font()) + 8 > edit->width())
                cut << text + " (editor)";
        }
    }
    for (QAbstractSpinBox* box : root->findChildren<QAbstractSpinBox*>()) {
        if (box->isVisible() && box->minimumSizeHint().width() > box->width())
            cut << box->text();
    }
    for (QDockWidget* dock : root->findChildren<QDockWidget*>()) {
        if (dock->isVisible() && textWidth(dock->windowTitle(), dock->font()) + 16 > dock->width())
            cut << dock->windowTitle();
    }
    return cut;
}

// What does not fit in its place: a form's table that would scroll, a
// form taller than its slot, a slot wider than the list.
QStringList misfits(QListWidget* list)
{
    QStringList bad;
    if (list->horizontalScrollBar()->maximum() > 0)
        bad << "the page scrolls sideways";
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        QWidget* form = list->itemWidget(item);
        if (item->isHidden() || !form)
            continue;
        const QRect slot = list->visualItemRect(item);
        if (form->minimumSizeHint().height() > slot.height())
            bad << QString("form %1 is %2 high in a slot of %3").arg(i).arg(form->minimumSizeHint().height()).arg(slot.height());
        if (slot.right() >= list->viewport()->width())
            bad << QString("form %1 reaches x %2 of %3").arg(i).arg(slot.right()).arg(list->viewport()->width());
        for (QTableWidget* t : form->findChildren<QTableWidget*>()) {
            if (t->verticalHeader()->length() > t->viewport()->height())
                bad << QString("%1 rows of form %2 scroll").arg(t->rowCount()).arg(i);
            if (t->horizontalHeader()->length() > t->viewport()->width())
                bad << QString("form %1 scrolls sideways").arg(i);
        }
    }
    return bad;
}

void saveShots(SettingPage* page, const QString& name)
{
    const QString dir = qEnvironmentVariable("UPS_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    QVERIFY(page->grab().save(dir + "/" + name + ".png"));
    QScrollBar* bar = page->formList()->verticalScrollBar();
    if (bar->maximum() > 0) {
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        QVERIFY(page->grab().save(dir + "/" + name + "-end.png"));
        bar->setValue(0);
    }
}

} // namespace

class TestSettingPageLayout : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QListWidgetItem m_item;
    std::unique_ptr<PromptRecorder> m_prompts;

    // A device of the model whose setting lists carry values.
    QString makeDevice(const QString& model)
    {
        const QString name = model + (testEdition() == 2 ? "_127.0.0.1" : "_COM3_1");
        AppContext& context = AppContext::instance();
        DeviceProfile profile = context.getDeviceMap().value(model);
        profile.baseInfo.Name = name;
        context.setDeviceProfile(name, profile);
        context.loadDeviceDescription(name, QStringLiteral("DeviceSettingInfo"));
        context.getDeviceProfile(name, profile);
        fillValues(profile.settingTable);
        context.setDeviceProfile(name, profile);
        return name;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        initProgramResources();
        QVERIFY(installLanguageFile(0));
        useSettingsFolder(m_dir.path(), testEdition());
        QVERIFY(linkProgramConfig());
        QVERIFY(AppContext::instance().init());
        QVERIFY(useProgramFont());
        QApplication::setStyle(new IconCacheStyle(QStringLiteral("windows")));
        const QByteArray qss = readWholeFile(QStringLiteral(UPS_BIN_DIR) + "/Config/QSS/stylesheet.qss");
        QVERIFY(!qss.isEmpty());
        qApp->setStyleSheet(QString::fromLatin1(qss));
        m_prompts = std::make_unique<PromptRecorder>();
    }
    void cleanupTestCase()
    {
        AppContext::instance().clearCurrentItem();
        m_prompts.reset();
        loadTextDictionary(0);
    }

    void everyPageOfEveryModel_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("model");
        const QStringList models = sampleModels(testEdition());
        QVERIFY(models.size() >= 5);
        for (int language : {0, 1}) {
            for (const QString& model : models)
                QTest::addRow("%s %s", language == 0 ? "zh" : "en", qPrintable(model)) << language << model;
        }
    }
    void everyPageOfEveryModel()
    {
        QFETCH(int, language);
        QFETCH(QString, model);
        loadTextDictionary(language);
        const QString device = makeDevice(model);
        m_item.setData(200, device);
        AppContext::instance().setCurrentItem(&m_item);

        const QList<std::function<SettingPage*()>> makers{
            [] {
                auto* page = new SettingsWgt;
                page->systemForm()->setRatedVoltage("220");
                return page;
            },
            [] {
                auto* page = new SysBattSettingWgt;
                // Module limits in amperes: the longer label.
                page->batteryForm()->setRatedValues({"120", "120", "0", "50"});
                return page;
            },
            [] { return new DyrcontactSettingWgt; }, [] { return new CustomCodeSettingWgt; },
            [] { return new SysRateSettingWgt; }};
        for (const auto& make : makers) {
            std::unique_ptr<SettingPage> page(make());
            page->setDeviceJson({{"DeviceName", device}});
            page->show();
            QVERIFY(QTest::qWaitForWindowExposed(page.get()));
            QTest::qWait(20);
            const QString tag = QString("%1 %2 page %3")
                                    .arg(language == 0 ? "zh" : "en", model)
                                    .arg(int(page->pageKind()));
            QString file = tag;
            file.replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
            saveShots(page.get(), file);
            const QStringList cut = cutTexts(page.get());
            QVERIFY2(cut.isEmpty(), qPrintable(tag + ": " + cut.join(" | ")));
            const QStringList bad = misfits(page->formList());
            QVERIFY2(bad.isEmpty(), qPrintable(tag + ": " + bad.join(" | ")));
        }
    }
};

QTEST_MAIN(TestSettingPageLayout)
#include "tst_settingpagelayout.moc"
