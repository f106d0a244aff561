#include "monitor/visualdatainfowgt.h"

#include "app/appcontext.h"
#include "app/textdictionary.h"
#include "app/textutil.h"
#include "model/modelnames.h"
#include "monitor/livedatarules.h"
#include "monitor/monitorpage.h"
#include "monitor/smallmachineshutdown.h"
#include "monitor/surveillancelistwgt.h"
#include "widgets/dockcard.h"
#include "widgets/extendlinewgt.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace EXmlParser;
using MonitorPage::centredItem;

VisualDataInfoWgt::VisualDataInfoWgt(QWidget* parent)
    : QWidget(parent)
{
    m_shutdown = new SmallMachineShutdown(this);
    connect(m_shutdown, &SmallMachineShutdown::sendCommand, this, &VisualDataInfoWgt::sigSendCommandContorl);
    initUi();
    initConnections();
}

void VisualDataInfoWgt::initUi()
{
    m_table = new QTableWidget;
    const DockCard tableCard = makeDockCard(this, QStringLiteral(":/eZEV/Table.png"), m_table);
    tableCard.dock->setMinimumSize(200, 100);
    m_tableTitleBtn = tableCard.titleBtn;
    m_tableTitleBtn->setProperty("ByPassTitleBtnMax", true);

    m_curve = new ExtendLineWgt;
    const DockCard curveCard = makeDockCard(this, QStringLiteral(":/eZEV/LinePic.png"), m_curve);
    curveCard.dock->setMinimumHeight(100);
    m_curveTitleBtn = curveCard.titleBtn;

    QVBoxLayout* column = MonitorPage::makeCardColumn(this, 5);
    auto* tableRow = new QHBoxLayout;
    tableRow->setSpacing(5);
    tableRow->addWidget(tableCard.dock);
    auto* curveRow = new QHBoxLayout;
    curveRow->setSpacing(5);
    curveRow->addWidget(curveCard.dock);
    column->addLayout(tableRow);
    column->addLayout(curveRow);
}

void VisualDataInfoWgt::initConnections()
{
    if (CMessageBus* bus = AppContext::instance().messageBus()) {
        connect(bus, &CMessageBus::sigVisualDataParser, this,
                [this](QString deviceName, QVector<uint16>&) { slotVisualDataParser(deviceName); });
        connect(bus, &CMessageBus::sigSelSurvelilItemChanged, this,
                [this](QString deviceName, bool) { slotSelSurvelilItemChanged(deviceName); });
        connect(this, &VisualDataInfoWgt::sigSendCommandContorl, bus, &CMessageBus::sigSendCommandContorl);
    }
    m_frmHelper.connectFrameAction(SurveillanceListWgt::kDeleteActionId, this, &VisualDataInfoWgt::slotDeviceDelete);
    m_frmHelper.connectFrameAction(SurveillanceListWgt::kConnectActionId, this, &VisualDataInfoWgt::slotDeviceConn);
}

void VisualDataInfoWgt::resetCurve(const bool& restart)
{
    m_curve->resetCurve(restart);
}

void VisualDataInfoWgt::showDataPage(const QString& deviceName, int type)
{
    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(deviceName, profile))
        return;
    m_deviceName = deviceName;
    const VisualDataSection* section = liveDataSection(profile.runInfo, type);
    if (!section)
        return;
    m_pageType = type;
    const QString title = dictText(liveDataPageTitle(type));
    m_tableTitleBtn->setText(title);
    m_curveTitleBtn->setText(title);
    buildTable(*section, m_table);
    fillTable(*section, m_table);
    addCurveSample(*section);
}

void VisualDataInfoWgt::buildTable(const VisualDataSection& section, QTableWidget* table)
{
    // clear() also drops the header labels of the previous layout.
    table->clear();
    table->setFocusPolicy(Qt::NoFocus);
    table->horizontalHeader()->setVisible(true);
    table->verticalHeader()->setVisible(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);

    DeviceProfile profile;
    const int phaseCode = AppContext::instance().getDeviceProfile(m_deviceName, profile) ? profile.runInfo.runMode : -1;
    const LiveTableLayout layout = liveTableLayout(section, m_pageType, phaseCode);
    if (layout.rows >= 0)
        table->setRowCount(layout.rows);
    if (layout.columns >= 0)
        table->setColumnCount(layout.columns);

    for (int i = 0; i < section.groups.size() && i < table->rowCount(); ++i) {
        const VisualDataGroup& group = section.groups.at(i);
        QTableWidgetItem* category = centredItem();
        const QString text = dictText(group.category);
        category->setText(text);
        category->setToolTip(text);
        table->setItem(i, 0, category);
        // Only cells inside the table: the rest has no column to show in.
        for (int j = 0; j < layout.valueColumns && j < group.items.size() && j + 1 < table->columnCount(); ++j)
            table->setItem(i, j + 1, centredItem());
    }
    table->setHorizontalHeaderLabels(layout.headerLabels);
    table->horizontalHeader()->setVisible(!layout.headerHidden);
}

void VisualDataInfoWgt::fillTable(const VisualDataSection& section, QTableWidget* table)
{
    for (int i = 0; i < section.groups.size(); ++i) {
        const QList<RegisterValueInfo>& items = section.groups.at(i).items;
        for (int j = 0; j < items.size(); ++j) {
            if (QTableWidgetItem* cell = table->item(i, j + 1))
                cell->setText(shownValueText(items.at(j).value));
        }
    }
}

void VisualDataInfoWgt::clearTableValues(QTableWidget* table)
{
    const QList<int> columns = clearedValueColumns(ModelNames::modelOf(m_deviceName));
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column : columns) {
            if (QTableWidgetItem* cell = table->item(row, column))
                cell->setText(QString());
        }
    }
}

void VisualDataInfoWgt::addCurveSample(const VisualDataSection& section)
{
    QString value;
    if (firstLiveValue(section, value))
        m_curve->addValue(value, liveDataAxisMax(m_pageType));
}

void VisualDataInfoWgt::slotVisualDataParser(QString deviceName)
{
    // Only the page's own device, and only while it is the selected one:
    // card devices polled in the background announce their data too.
    if (deviceName != m_deviceName || !AppContext::instance().isCurrentDevice(deviceName))
        return;
    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(deviceName, profile))
        return;
    if (const VisualDataSection* section = liveDataSection(profile.runInfo, m_pageType)) {
        fillTable(*section, m_table);
        addCurveSample(*section);
    }
    m_shutdown->onLiveData(deviceName, profile);
}

void VisualDataInfoWgt::slotSelSurvelilItemChanged(QString deviceName)
{
    DeviceProfile profile;
    if (deviceName != m_deviceName && AppContext::instance().getDeviceProfile(deviceName, profile))
        m_curve->resetCurve(true);
    showDataPage(deviceName, m_pageType);
}

void VisualDataInfoWgt::slotDeviceDelete()
{
    // The device list has removed the device already and selected the next.
    AppContext& context = AppContext::instance();
    DeviceProfile profile;
    if (context.getCurrentDeviceProfile(profile)) {
        const QString selected = context.currentDeviceName();
        if (selected != m_deviceName) {
            m_curve->resetCurve(true);
            showDataPage(selected, m_pageType);
        }
        return;
    }
    // No device left: empty cells and an empty curve on the page's range.
    clearTableValues(m_table);
    m_curve->addValue(QString(), liveDataAxisMax(m_pageType));
    m_curve->resetCurve(true);
}

void VisualDataInfoWgt::slotDeviceConn()
{
    m_curve->resetCurve(true);
}

bool VisualDataInfoWgt::event(QEvent* event)
{
    if (event->type() == RetranslateEvent::EventType) {
        showDataPage(m_deviceName, m_pageType);
        return true;
    }
    return QWidget::event(event);
}
