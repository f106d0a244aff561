/*
 * Shows a fixed-size, read-only form of label and line-edit pairs indexed by Row, held in a dock
 * without features. setDeviceJson fills the form from the selected device-list item when the JSON
 * names that item's device. The labels come from dictText and are set again on each
 * RetranslateEvent. DeviceListRules::connectionRowsFor picks the visible connection rows from the
 * item's protocol.
 */
#include "monitor/surveilancebaseinfowgt.h"

#include "app/appcontext.h"
#include "app/textdictionary.h"
#include "model/devicelistrole.h"
#include "monitor/devicelistrules.h"

#include <QDockWidget>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>

namespace {

// The label texts, by row.
const char* const kRowTexts[SurveilanceBaseInfoWgt::RowCount] = {
    "设备名", "串口号", "波特率", "协议", "串口地址", "端口号", "IP地址", "SNMP协议", "系列号", "设备昵称"};

// Wide enough for the longest device names the program makes beside the
// widest labels ("SNMP(VYZN33D)_255.255.255.255" beside "SNMP protocol:"),
// and high enough for the six rows a device shows.
const QSize kPageSize(480, 270);

} // namespace

SurveilanceBaseInfoWgt::SurveilanceBaseInfoWgt(QWidget* parent)
    : IContentWgt(parent)
{
    initForm();
}

void SurveilanceBaseInfoWgt::initForm()
{
    // Fixed, so the dock and its rows cannot be resized below or above kPageSize.
    setFixedSize(kPageSize);

    // Created without a parent; dock->setWidget takes it over below.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("DockContentWgt"));
    auto* grid = new QGridLayout(content);
    grid->setSpacing(10);
    // Fills m_labels and m_fields in Row order. kRowTexts must list its texts in the same order as
    // the Row enum.
    for (int row = 0; row < RowCount; ++row) {
        auto* label = new QLabel(content);
        label->setMinimumHeight(30);
        auto* field = new QLineEdit(content);
        field->setReadOnly(true);
        field->setMinimumSize(120, 30);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        m_labels[row] = label;
        m_fields[row] = field;
    }
    // Needs the labels built above, since retranslate writes into each of them.
    retranslate();

    auto* dock = new QDockWidget(this);
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setAllowedAreas(Qt::NoDockWidgetArea);
    // An empty widget replaces the dock's default title bar.
    dock->setTitleBarWidget(new QWidget(dock)); // no title strip
    dock->setMaximumHeight(kPageSize.height());
    dock->setWidget(content);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dock, 0, 0);
}

void SurveilanceBaseInfoWgt::retranslate()
{
    for (int row = 0; row < RowCount; ++row)
        m_labels[row]->setText(dictText(kRowTexts[row]) + QStringLiteral(":"));
}

bool SurveilanceBaseInfoWgt::event(QEvent* event)
{
    // The event is handled here and not passed on to IContentWgt.
    if (event->type() == RetranslateEvent::EventType) {
        retranslate();
        return true;
    }
    return IContentWgt::event(event);
}

void SurveilanceBaseInfoWgt::setRowVisible(Row row, bool visible)
{
    m_labels[row]->setVisible(visible);
    m_fields[row]->setVisible(visible);
}

void SurveilanceBaseInfoWgt::setCardRowsVisible(bool card)
{
    // Card rows and serial rows are always set opposite to each other, and the TCP port row is
    // hidden in both cases.
    for (Row row : {RowIpAddress, RowSnmpProtocol, RowSerialNumber})
        setRowVisible(row, card);
    for (Row row : {RowComPort, RowBaudRate, RowAddress})
        setRowVisible(row, !card);
    setRowVisible(RowTcpPort, false);
}

void SurveilanceBaseInfoWgt::setDeviceJson(const QJsonObject& device)
{
    const QString name = device.value(QStringLiteral("DeviceName")).toString();
    QListWidgetItem* item = nullptr;
    AppContext::instance().getCurrentItem(item);
    // If there is no selected item, or the item belongs to another device, the page keeps the
    // texts it shows.
    if (!item || item->data(DeviceListRole::DeviceName).toString() != name)
        return;

    const QString protocol = item->data(DeviceListRole::Protocol).toString();
    switch (DeviceListRules::connectionRowsFor(protocol)) {
    case DeviceListRules::ConnectionRows::Card:
        setCardRowsVisible(true);
        break;
    case DeviceListRules::ConnectionRows::Serial:
        setCardRowsVisible(false);
        break;
    // An unknown protocol keeps the row visibility of the previous device shown.
    case DeviceListRules::ConnectionRows::Unchanged:
        break;
    }

    // Filled although the row is hidden. toInt turns a missing port into "0".
    showText(RowTcpPort, QString::number(item->data(DeviceListRole::TcpPort).toInt()));
    showText(RowDeviceName, name);
    showText(RowIpAddress, item->data(DeviceListRole::IpAddress).toString());
    showText(RowComPort, item->data(DeviceListRole::ComPort).toString());
    showText(RowBaudRate, item->data(DeviceListRole::BaudRate).toString());
    showText(RowProtocol, protocol);
    showText(RowAddress, item->data(DeviceListRole::Address).toString());

    EXmlParser::DeviceProfile profile;
    // Without a stored profile the SNMP protocol and serial number fields keep their earlier
    // texts.
    if (AppContext::instance().getDeviceProfile(name, profile)) {
        showText(RowSnmpProtocol, profile.baseInfo.snmpProtocol);
        showText(RowSerialNumber, profile.baseInfo.serialNumber);
    }

    showText(RowNickname, DeviceListRules::shownNickname(name, item->data(DeviceListRole::DisplayName).toString()));
}

void SurveilanceBaseInfoWgt::showText(Row row, const QString& text)
{
    QLineEdit* field = m_fields[row];
    field->setText(text);
    // Setting a text puts the cursor at its end, and a text longer than the
    // field would show its end only.
    field->setCursorPosition(0);
}
