/*
 * Builds the remote-command table from the profile of the device named in the last device JSON,
 * and sends the chosen row's command over the message bus. setDeviceJson() rebuilds the rows
 * through buildRow(). Each "执行" button goes through slotExecBtn() and the write gate to execute().
 * execute() composes the value with RemoteCommandRules and emits the signal for the edition wired
 * in the constructor. slotGetSysOperate() only preselects while the page shows and its command
 * boxes are listed.
 */
#include "maintenance/remotecontrolwgt.h"

#include "app/appcontext.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "app/writegate.h"
#include "maintenance/remotecommandrules.h"

#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace EXmlParser;

namespace {

// Dynamic property names that tie a cell widget back to its group type, its row and its device.
// The slots read them back from sender().
const char* const kTypeStr = "TypeStr";
const char* const kRowIndex = "RowIndex";
const char* const kDeviceName = "DeviceName";

} // namespace

RemoteControlWgt::RemoteControlWgt(QWidget* parent) : IContentWgt(parent)
{
    setFixedSize(1124, 330);
    auto* outer = new QGridLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(20, 20, 20, 20);
    auto* content = new QWidget(this);
    auto* grid = new QGridLayout(content);
    grid->setSpacing(20);
    grid->setContentsMargins(0, 0, 0, 0);
    m_commandTable = new QTableWidget(content);
    m_commandTable->horizontalHeader()->hide();
    m_commandTable->verticalHeader()->hide();
    m_commandTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_commandTable->setFocusPolicy(Qt::NoFocus);
    m_commandTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_commandTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->addWidget(m_commandTable, 0, 0);
    outer->addWidget(content, 0, 0);

    m_bus = AppContext::instance().messageBus();
    const int edition = getConnProtocol();
    // Without a bus nothing is connected, so the emits in execute() reach no receiver. An edition
    // other than 1 or 2 also connects nothing and leaves m_connMode at 1.
    if (!m_bus)
        return;
    if (edition == 1) {
        connect(this, &RemoteControlWgt::sigSendCommandContorl, m_bus, &CMessageBus::sigSendCommandContorl);
        connect(m_bus, &CMessageBus::sigSysOperateParser, this, &RemoteControlWgt::slotGetSysOperate);
        m_connMode = 1;
    } else if (edition == 2) {
        connect(this, &RemoteControlWgt::sigSNMPSendCommandContorl, m_bus, &CMessageBus::sigSNMPSettingUps);
        m_connMode = 2;
    }
}

void RemoteControlWgt::setDeviceJson(const QJsonObject& json)
{
    // The rows are dropped before the profile lookup, so a device without a profile leaves an
    // empty table. A JSON without "DeviceName" keeps the previous name.
    m_commandTable->clearContents();
    m_commandTable->setRowCount(0);
    m_commandTable->setColumnCount(4);
    m_commandBoxes.clear();
    m_commandGroups.clear();
    if (!json.isEmpty() && json.contains(QStringLiteral("DeviceName")))
        m_deviceName = json.value(QStringLiteral("DeviceName")).toString();

    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(m_deviceName, profile))
        return;
    m_commandGroups = profile.commandTable.groups;
    m_commandTable->setRowCount(m_commandGroups.size());
    for (int row = 0; row < m_commandGroups.size(); ++row)
        buildRow(row, m_commandGroups.at(row), profile);
    // The wheel filter goes on every combo box in the table, both module choosers and command
    // boxes.
    for (QComboBox* box : m_commandTable->findChildren<QComboBox*>())
        box->installEventFilter(this);
}

void RemoteControlWgt::buildRow(int row, const CommandGroup& group, const DeviceProfile& profile)
{
    auto* name = new QTableWidgetItem(dictText(group.category));
    name->setToolTip(name->text());
    m_commandTable->setItem(row, 0, name);

    const bool moduleCommand = group.type == QLatin1String("ModelCommand");
    QLineEdit* chosen = nullptr;
    if (moduleCommand) {
        // Each item carries its module number as data, and execute() reads it back; "所有模块" carries
        // 127.
        auto* modules = new QComboBox;
        const DeviceStatusTable& status = profile.statusTable;
        // Register 120 holds modules 1-16, register 119 modules 17-32.
        for (int module : RemoteCommandRules::commandModules(profile.baseInfo.DeviceModelType, status.statusWord120,
                                                            status.statusWord119, status.presentUnits)) {
            const QString text = module == RemoteCommandRules::kAllModules
                                     ? dictText("所有模块")
                                     : dictText("模块") + QString::number(module);
            modules->addItem(text, module);
        }
        m_commandTable->setCellWidget(row, 1, modules);
    } else {
        chosen = new QLineEdit;
        chosen->setReadOnly(true);
        m_commandTable->setCellWidget(row, 1, chosen);
    }

    // Item positions follow group.commands, so the box's current index is the command index that
    // composeCommand() takes.
    auto* commands = new QComboBox;
    for (const CommandInfo& command : group.commands)
        commands->addItem(dictText(command.typeName));
    commands->setProperty(kTypeStr, group.type);
    commands->setProperty(kRowIndex, row);
    // Rows without a module chooser show the current command name in the read-only edit, and
    // slotCurTextChange() keeps it in step.
    if (chosen)
        chosen->setText(commands->currentText());
    m_commandTable->setCellWidget(row, 2, commands);
    connect(commands, &QComboBox::currentTextChanged, this, &RemoteControlWgt::slotCurTextChange);
    m_commandBoxes << commands;

    auto* exec = new QPushButton(dictText("执行"));
    exec->setProperty(kRowIndex, row);
    // Each button carries the device its rows were built for, and that device is the one the write
    // gate checks.
    exec->setProperty(kDeviceName, m_deviceName);
    m_commandTable->setCellWidget(row, 3, exec);
    connect(exec, &QPushButton::clicked, this, &RemoteControlWgt::slotExecBtn);
}

void RemoteControlWgt::slotCurTextChange(const QString& text)
{
    auto* box = qobject_cast<QComboBox*>(sender());
    // Module rows hold a combo box, not a line edit, in column 1, so there is nothing to mirror.
    if (!box || box->property(kTypeStr).toString() == QLatin1String("ModelCommand"))
        return;
    if (auto* chosen = qobject_cast<QLineEdit*>(m_commandTable->cellWidget(box->property(kRowIndex).toInt(), 1)))
        chosen->setText(text);
}

void RemoteControlWgt::slotExecBtn()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    const QString device = button->property(kDeviceName).toString();
    if (!UpsWriteGate::pass(device, this))
        return;
    execute(button->property(kRowIndex).toInt(), device);
}

void RemoteControlWgt::execute(int row, const QString& device)
{
    auto* commands = qobject_cast<QComboBox*>(m_commandTable->cellWidget(row, 2));
    // The row comes from a button property, so both the cell widget and the group index are
    // checked before use.
    if (!commands || row < 0 || row >= m_commandGroups.size())
        return;
    const CommandGroup& group = m_commandGroups.at(row);
    int module = 0;
    if (group.type == QLatin1String("ModelCommand")) {
        auto* modules = qobject_cast<QComboBox*>(m_commandTable->cellWidget(row, 1));
        // An index of -1 means the chooser is empty, for example a "ZX" device with no online
        // module bits, so nothing is sent.
        if (!modules || modules->currentIndex() < 0)
            return;
        module = modules->currentData().toInt();
    }
    RemoteCommandRules::Command command;
    const auto result = RemoteCommandRules::composeCommand(group, commands->currentIndex(), module, command);
    // Only a non-numeric register or value leaves a log line; NoCommand and UnknownType return
    // silently.
    if (result == RemoteCommandRules::Compose::NotANumber) {
        qWarning().noquote() << QStringLiteral("---> remote command of row %1 not sent: register or value is no number")
                                    .arg(row);
        return;
    }
    if (result != RemoteCommandRules::Compose::Ok)
        return;
    // The card edition sends the text map; any other mode sends the register and the 16-bit value.
    if (m_connMode == 2)
        emit sigSNMPSendCommandContorl(device, command.cardMap);
    else
        emit sigSendCommandContorl(device, command.registerIndex, command.value);
}

void RemoteControlWgt::slotGetSysOperate(const QString& device, const QString& value)
{
    // Values from another device, from a device that is no longer current, or arriving while the
    // page is hidden are ignored.
    if (!m_pageShown || device != m_deviceName || !AppContext::instance().isCurrentDevice(device))
        return;
    if (m_commandBoxes.isEmpty())
        return;
    // m_lastOperateBit starts at 3, so the first value read always preselects.
    const int index = RemoteCommandRules::preselection(value, m_lastOperateBit);
    if (index >= 0 && index < m_commandBoxes.first()->count())
        m_commandBoxes.first()->setCurrentIndex(index);
}

void RemoteControlWgt::showEvent(QShowEvent* event)
{
    m_pageShown = true;
    IContentWgt::showEvent(event);
}

void RemoteControlWgt::hideEvent(QHideEvent* event)
{
    m_pageShown = false;
    // Clearing the list stops preselection until setDeviceJson() builds new boxes. Resetting the
    // bit to 3 makes the next value after reopening act again.
    m_commandBoxes.clear();
    m_lastOperateBit = 3;
    IContentWgt::hideEvent(event);
}

bool RemoteControlWgt::eventFilter(QObject* watched, QEvent* event)
{
    // Wheel events on the combo boxes are swallowed, so scrolling over the table never changes a
    // choice.
    if (event->type() == QEvent::Wheel && watched->inherits("QComboBox"))
        return true;
    return IContentWgt::eventFilter(watched, event);
}
