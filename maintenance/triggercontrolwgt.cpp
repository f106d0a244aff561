/*
 * Builds and runs the trigger table: the constructor lays out the prompt, the restore button and a
 * 17-column table and wires the message bus, and setDeviceJson rebuilds the rows from the device's
 * profile, then fills the bits through updateBitCells. Each row's name cell keeps the device, the
 * register key, the value read (ReadValue) and the composed value (NewValue) as item data, while
 * its bit cells keep "Checked" or "UnChecked" under CheckText, drawn by the one shared check-box
 * delegate. Clicks and the restore button set NewValue, and OkBtnClicked compares it with
 * ReadValue row by row. Bus updates are taken only after setDeviceJson has set m_deviceName.
 */
#include "maintenance/triggercontrolwgt.h"

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/textdictionary.h"
#include "app/writegate.h"
#include "maintenance/remotecommandrules.h"
#include "model/devicelistrole.h"
#include "model/deviceprofile.h"
#include "widgets/extendcheckboxdelegate.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace EXmlParser;

namespace {

// The two CheckText states. The toggle and the bit scan compare against these exact strings.
const QString kChecked = QStringLiteral("Checked");
const QString kUnChecked = QStringLiteral("UnChecked");
// Column 0 holds the row name and column b+1 holds bit b, so Bit15 is column 16.
constexpr int kBitColumns = 16;

// The trigger item of the list whose register is key, or null.
const RegisterValueInfo* itemOf(const QList<RegisterValueInfo>& items, const QString& key)
{
    // This is a linear search by register key, and on duplicate keys the first match wins. The
    // pointer points into items, so it is valid only while that list lives.
    for (const RegisterValueInfo& item : items) {
        if (item.registerIndex == key)
            return &item;
    }
    return nullptr;
}

} // namespace

TriggerControlWgt::TriggerControlWgt(QWidget* parent) : IContentWgt(parent)
{
    // Wide enough for the row names and the sixteen headers "Bit0" to
    // "Bit15" side by side, each shown whole.
    setMinimumSize(570, 420);
    setFixedSize(840, 420);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(10, 10, 10, 0);
    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    auto* top = new QHBoxLayout;
    m_promptLabel = new QLabel(dictText("维护触发提示"), this);
    m_promptLabel->setWordWrap(true);
    top->addWidget(m_promptLabel, 1);
    top->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_restoreBtn = new QPushButton(this);
    m_restoreBtn->setToolTip(dictText("恢复默认"));
    m_restoreBtn->setObjectName(QStringLiteral("ExportBtn"));
    m_restoreBtn->setMinimumSize(30, 30);
    m_restoreBtn->setIcon(QIcon(QStringLiteral(":/eZEV/Refresh.png")));
    m_restoreBtn->setIconSize(QSize(22, 22));
    top->addWidget(m_restoreBtn);
    column->addLayout(top);

    m_table = new QTableWidget(this);
    // There is one unlabeled name column plus sixteen bit columns.
    m_table->setColumnCount(kBitColumns + 1);
    QStringList labels{QString()};
    for (int b = 0; b < kBitColumns; ++b)
        labels << QStringLiteral("Bit%1").arg(b);
    m_table->setHorizontalHeaderLabels(labels);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The row names are shown whole; the bits share the rest.
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_table->verticalHeader()->hide();
    m_table->setFocusPolicy(Qt::NoFocus);
    column->addWidget(m_table);
    grid->addLayout(column, 0, 0, 1, 1);

    connect(m_restoreBtn, &QPushButton::clicked, this, &TriggerControlWgt::slotRollBackData);
    connect(m_table, &QTableWidget::itemClicked, this, &TriggerControlWgt::slotItemClicked);
    // Without a message bus the page still builds, but no values arrive and its writes reach no
    // one.
    if (CMessageBus* bus = AppContext::instance().messageBus()) {
        connect(bus, &CMessageBus::sigTriggerControlParser, this, &TriggerControlWgt::slotTriggerControlDataParser);
        connect(this, &TriggerControlWgt::sigSendtriggerControl, bus, &CMessageBus::sigSendtriggerControl);
        connect(this, &TriggerControlWgt::sigWgtOkBtnEnable, bus, &CMessageBus::sigWgtOkBtnEnable);
        connect(this, &TriggerControlWgt::sigWgtCancleBtnEnable, bus, &CMessageBus::sigWgtCancleBtnEnable);
    }
    // The delegate has no parent, so the destructor deletes it.
    m_delegate = new ExtendCheckBoxDelegate;
}

TriggerControlWgt::~TriggerControlWgt()
{
    // The table uses the delegate until it is gone.
    delete m_table;
    m_table = nullptr;
    delete m_delegate;
}

// Missing JSON or a missing "DeviceName" gives an empty device. If the profile lookup fails, the
// page keeps its previous device and rows untouched.
void TriggerControlWgt::setDeviceJson(const QJsonObject& json)
{
    QString device;
    if (!json.isEmpty() && json.contains(QStringLiteral("DeviceName")))
        device = json.value(QStringLiteral("DeviceName")).toString();
    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(device, profile))
        return;
    m_deviceName = device;
    const QList<RegisterValueInfo>& items = profile.settingTable.triggerControls;
    m_table->setRowCount(items.size());
    for (int row = 0; row < items.size(); ++row) {
        auto* name = new QTableWidgetItem(items.at(row).typeName);
        name->setTextAlignment(Qt::AlignCenter);
        // OkBtnClicked sends each write with the device and register key stored here.
        name->setData(DeviceListRole::DeviceName, device);
        name->setData(ItemKeyRole, items.at(row).registerIndex);
        m_table->setItem(row, 0, name);
        for (int c = 1; c <= kBitColumns; ++c) {
            m_table->setItemDelegateForColumn(c, m_delegate);
            auto* bit = new QTableWidgetItem;
            // Every bit starts unchecked, and updateBitCells sets it from the profile value right
            // after.
            bit->setData(TriggerRole::CheckText, kUnChecked);
            m_table->setItem(row, c, bit);
        }
    }
    updateBitCells(device);
    // Restore stays off until values for this device arrive in slotTriggerControlDataParser.
    m_restoreBtn->setEnabled(false);
}

void TriggerControlWgt::setRowBits(int row, const QString& value)
{
    // The decoded list is read from index 0 to 15, so bit b lands in column b+1.
    const QList<bool> bits = RemoteCommandRules::triggerBits(value);
    for (int c = 1; c <= kBitColumns; ++c) {
        if (QTableWidgetItem* bit = m_table->item(row, c))
            bit->setData(TriggerRole::CheckText, bits.at(c - 1) ? kChecked : kUnChecked);
    }
}

// This re-reads the profile and matches rows by the register key in their name cell, not by row
// index. A row whose key is no longer listed gets an empty source, and a row without a name cell
// is skipped.
void TriggerControlWgt::updateBitCells(const QString& device)
{
    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(device, profile))
        return;
    const QList<RegisterValueInfo>& items = profile.settingTable.triggerControls;
    m_table->setRowCount(items.size());
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QTableWidgetItem* name = m_table->item(row, 0);
        if (!name)
            continue;
        QString source;
        if (const RegisterValueInfo* item = itemOf(items, name->data(ItemKeyRole).toString())) {
            // ReadValue is what OkBtnClicked compares the composed value against.
            name->setData(TriggerRole::ReadValue, item->value);
            source = item->value;
        }
        setRowBits(row, source);
    }
}

void TriggerControlWgt::slotTriggerControlDataParser(const QString& device)
{
    // Values of another device would mix that device's bits into these rows.
    if (device.isEmpty() || device != m_deviceName)
        return;
    updateBitCells(device);
    // Restore is enabled only after this device's values have been decoded, so rolling back before
    // that is impossible.
    m_restoreBtn->setEnabled(true);
    emit sigWgtOkBtnEnable(device, PageTriggerControl);
    emit sigWgtCancleBtnEnable(device, PageTriggerControl);
}

// This sets ReadValue to the profile's current value and NewValue to the description default, so
// OK afterwards writes the rows whose default differs from what was read. A row with no matching
// item shows bits decoded from an empty string.
void TriggerControlWgt::slotRollBackData()
{
    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(m_deviceName, profile))
        return;
    const QList<RegisterValueInfo>& items = profile.settingTable.triggerControls;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QTableWidgetItem* name = m_table->item(row, 0);
        if (!name)
            continue;
        QString source;
        if (const RegisterValueInfo* item = itemOf(items, name->data(ItemKeyRole).toString())) {
            name->setData(TriggerRole::ReadValue, item->value);
            name->setData(TriggerRole::NewValue, item->registerDefaultVal);
            source = item->registerDefaultVal;
        }
        setRowBits(row, source);
    }
}

void TriggerControlWgt::slotItemClicked(QTableWidgetItem* cell)
{
    if (!cell)
        return;
    // An unchecked cell becomes checked, and any other text, "Checked" included, becomes
    // unchecked.
    const bool check = cell->data(TriggerRole::CheckText).toString() == kUnChecked;
    cell->setData(TriggerRole::CheckText, check ? kChecked : kUnChecked);
    const int row = cell->row();
    // The whole row is recomposed from all sixteen cells, with a missing cell counting as
    // unchecked. For example, Bit0 and Bit2 checked give the list true, false, true, then thirteen
    // false.
    QList<bool> bits;
    for (int c = 1; c <= kBitColumns; ++c) {
        const QTableWidgetItem* bit = m_table->item(row, c);
        bits << (bit && bit->data(TriggerRole::CheckText).toString() == kChecked);
    }
    if (QTableWidgetItem* name = m_table->item(row, 0))
        name->setData(TriggerRole::NewValue, RemoteCommandRules::triggerValue(bits));
}

void TriggerControlWgt::OkBtnClicked()
{
    // If the gate refuses this page's device, no row is written.
    if (!UpsWriteGate::pass(m_deviceName, this))
        return;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem* name = m_table->item(row, 0);
        if (!name)
            continue;
        const QString read = name->data(TriggerRole::ReadValue).toString();
        const QString composed = name->data(TriggerRole::NewValue).toString();
        // Only rows that triggerRowChanged reports as changed emit a write, one signal per
        // register.
        if (RemoteCommandRules::triggerRowChanged(read, composed))
            emit sigSendtriggerControl(name->data(DeviceListRole::DeviceName).toString(),
                                       name->data(ItemKeyRole).toString(), composed);
    }
}

bool TriggerControlWgt::event(QEvent* event)
{
    // The retranslate event refreshes the two texts and is consumed here, so the base class never
    // sees it.
    if (event->type() == RetranslateEvent::EventType) {
        m_restoreBtn->setToolTip(dictText("恢复默认"));
        m_promptLabel->setText(dictText("维护触发提示"));
        return true;
    }
    return IContentWgt::event(event);
}
