/*
 * Builds a calibration page of three panels (cabinet, transformer and module tables), each held as
 * an item widget in one icon-mode list and hidden when the device profile has no items for it.
 * setDeviceJson clears the tables, rebuilds their rows from the profile's calibration groups and
 * then, through actOnOpening, announces the module to calibrate on the message bus. Each row
 * button carries its device, register, row, table and coefficient as properties, so the two click
 * slots find the row's input or chooser through sender() and emit the converted value. Bus signals
 * fill value cells, enable buttons and set range placeholders, and each is dropped unless it names
 * m_deviceName. eventFilter stashes a line edit's text on focus-in so a rejected entry can be put
 * back.
 */
#include "maintenance/devicevertifywgt.h"

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/prompt.h"
#include "app/textdictionary.h"
#include "app/writegate.h"
#include "maintenance/calibrationrules.h"
#include "model/devicelistrole.h"
#include "model/deviceprofile.h"
#include "model/modelnames.h"

#include <QComboBox>
#include <QDebug>
#include <QDockWidget>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

using namespace EXmlParser;
using namespace CalibrationRules;

const QString DeviceVertifyWgt::kEquipmentTable = QStringLiteral("EquipmentTable");
const QString DeviceVertifyWgt::kTransformTable = QStringLiteral("TransformTable");
const QString DeviceVertifyWgt::kModelTable = QStringLiteral("ModelTable");

namespace {

// Name of the dynamic property where eventFilter stashes an edit's text on focus-in; the click
// slot and focus-out restore from it.
const char* const kContents = "Contents";
// Dictionary keys for the panel titles, indexed 0 cabinet, 1 transformer, 2 module; the
// constructor and event() both rely on this order matching m_docks.
const char* const kPanelTitles[3] = {"机柜校正", "变压器校正", "模块校正"};

// Property names under which rowButton stores a row's context on its button, read back by the
// click slots.
const char* const kWriteRegisterIndex = "WriteRegisterIndex";
const char* const kDeviceName = "DeviceName";
const char* const kRowIndex = "RowIndex";
const char* const kTableType = "TableType";
const char* const kCoefficient = "Coefficient";

// The first item of the group whose registerIndex is key, its value text.
QString valueOf(const VertifyGroup& group, const QString& key)
{
    // Linear scan; with duplicate register indexes the first match wins, and a missing key gives
    // an empty string, which clears the target edit.
    for (const VertifyInfo& item : group.items) {
        if (item.registerIndex == key)
            return item.value;
    }
    return QString();
}

// Returns null when the cell has no widget or one of another type, so callers can test a cell's
// kind with one call.
template <typename T> T* cell(const QTableWidget* table, int row, int column)
{
    return qobject_cast<T*>(table->cellWidget(row, column));
}

} // namespace

DeviceVertifyWgt::DeviceVertifyWgt(QWidget* parent) : IContentWgt(parent)
{
    // The three size hints below are fitted to this fixed 650 wide page.
    setFixedSize(650, 520);
    auto* layout = new QGridLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_list = new QListWidget(this);
    m_list->setViewMode(QListView::IconMode);
    m_list->setContentsMargins(20, 20, 20, 20);
    m_list->setSpacing(10);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_list->setMovement(QListView::Static);
    layout->addWidget(m_list, 0, 0);

    // The transformer panel is shorter because its group has no hint label; the other two reserve
    // room for a label under the table.
    const QSize hints[3] = {QSize(600, 340), QSize(600, 142), QSize(600, 340)};
    QListWidgetItem** items[3] = {&m_equipmentItem, &m_transformItem, &m_modelItem};
    QTableWidget** tables[3] = {&m_equipmentTable, &m_transformTable, &m_modelTable};
    // Only the cabinet and module panels get a hint label; makePanel skips the label when given
    // null.
    QLabel** labels[3] = {&m_equipmentHint, nullptr, &m_modelHint};
    for (int i = 0; i < 3; ++i) {
        *items[i] = new QListWidgetItem(m_list);
        (*items[i])->setSizeHint(hints[i]);
        // Panels are made in index order 0..2, so m_docks ends up in the same order as
        // kPanelTitles. The transformer panel gets spacing 0 since it has no second grid row.
        m_list->setItemWidget(*items[i], makePanel(i, kPanelTitles[i], *tables[i], labels[i], i == 1 ? 0 : 30));
    }

    // Without a bus the page still builds but neither receives data nor sends writes.
    m_bus = AppContext::instance().messageBus();
    if (m_bus) {
        connect(m_bus, &CMessageBus::sigVisualDataParser, this,
                [this](QString device, QVector<uint16>&) { slotSetModelAndEqupData(device); });
        // Signal-to-signal connections: the page's write requests are re-emitted by the bus.
        connect(this, &DeviceVertifyWgt::sigSendVertifyInfo, m_bus, &CMessageBus::sigSendVertifyInfo);
        connect(this, &DeviceVertifyWgt::sigSettingRegInfo, m_bus, &CMessageBus::sigSettingRegInfo);
        connect(m_bus, &CMessageBus::sigModuleDataParser, this, &DeviceVertifyWgt::slotSetModelAndEqupCurrData);
        connect(m_bus, &CMessageBus::sigSysConfig321_329, this, &DeviceVertifyWgt::slotGetSysConfig321_329);
        connect(m_bus, &CMessageBus::sigGetVertifyModuleID, this, &DeviceVertifyWgt::slotGetVertifyModelID);
    }
}

QWidget* DeviceVertifyWgt::makePanel(int index, const char* title, QTableWidget*& table, QLabel** hint, int spacing)
{
    // Created without a parent; setItemWidget in the constructor reparents it into the list.
    auto* dock = new QDockWidget;
    dock->setObjectName(QStringLiteral("CommandContorl"));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setAllowedAreas(Qt::NoDockWidgetArea);
    dock->setWindowTitle(dictText(title));
    auto* content = new QWidget(dock);
    content->setObjectName(QStringLiteral("DockContentWgt"));
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(spacing);
    table = new QTableWidget(content);
    // Transformer tables have three columns (name, input, button); the others add an actual-value
    // column, giving name, value, input, button.
    setUpTable(table, index == 1 ? 3 : 4);
    grid->addWidget(table, 0, 0);
    if (hint) {
        *hint = new QLabel(content);
        grid->addWidget(*hint, 1, 0);
    }
    dock->setWidget(content);
    // event() retranslates titles by position in this list.
    m_docks << dock;
    return dock;
}

void DeviceVertifyWgt::setUpTable(QTableWidget* table, int columns)
{
    table->setMinimumWidth(260);
    table->setColumnCount(columns);
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The names show whole, in every language; the other columns share the rest.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->verticalHeader()->hide();
    table->setFocusPolicy(Qt::NoFocus);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

bool DeviceVertifyWgt::panelShown(int index) const
{
    const QListWidgetItem* items[3] = {m_equipmentItem, m_transformItem, m_modelItem};
    // Out-of-range indexes give false rather than reading past the array.
    return index >= 0 && index < 3 && !items[index]->isHidden();
}

QPushButton* DeviceVertifyWgt::restoreButton() const
{
    for (int r = 0; r < m_equipmentTable->rowCount(); ++r) {
        auto* button = cell<QPushButton>(m_equipmentTable, r, 3);
        // The restore-defaults button is created without rowButton, so it alone in column 3 lacks
        // the write-register property.
        if (button && !button->property(kWriteRegisterIndex).isValid())
            return button;
    }
    return nullptr;
}

// ---- opening

void DeviceVertifyWgt::clearTables()
{
    for (QTableWidget* table : {m_equipmentTable, m_transformTable, m_modelTable}) {
        // Setting the row count to 0 also deletes cell widgets, so the chooser and range edits
        // held below would dangle if not dropped here.
        table->clearContents();
        table->setRowCount(0);
    }
    m_moduleValueEdit = nullptr;
    m_moduleChooser = nullptr;
    m_equipmentRangeEdits.clear();
    m_modelRangeEdits.clear();
    // A hint belongs to the device the page showed before.
    m_equipmentHint->clear();
    m_modelHint->clear();
}

void DeviceVertifyWgt::setDeviceJson(const QJsonObject& json)
{
    clearTables();
    QString device;
    // Without a DeviceName, m_deviceName keeps its previous value.
    if (!json.isEmpty() && json.contains(QStringLiteral("DeviceName"))) {
        device = json.value(QStringLiteral("DeviceName")).toString();
        if (device != m_deviceName) {
            // Bounds of another device's configuration do not hold here.
            m_equipmentRangeLow = m_equipmentRangeHigh = m_modelRangeLow = m_modelRangeHigh = 0;
        }
        m_deviceName = device;
    }

    DeviceProfile profile;
    if (AppContext::instance().getDeviceProfile(device, profile)) {
        const DeviceVertifyTable& groups = profile.vertifyTable;
        // Each panel is hidden first and shown again only if its group has items, so a panel from
        // the previous device never lingers.
        m_equipmentItem->setHidden(true);
        if (!groups.equipment.items.isEmpty()) {
            initVertifyTable(device, groups.equipment.items, m_equipmentTable, kEquipmentTable);
            m_equipmentItem->setHidden(false);
        }
        m_transformItem->setHidden(true);
        if (!groups.transformer.items.isEmpty()) {
            initTransformTable(device, groups.transformer.items, m_transformTable);
            m_transformItem->setHidden(false);
        }
        m_modelItem->setHidden(true);
        if (!groups.model.items.isEmpty()) {
            initVertifyTable(device, groups.model.items, m_modelTable, kModelTable);
            m_modelItem->setHidden(false);
        }
    }
    // Runs after the rows exist, because the module echo it may trigger fills the chooser row
    // built here.
    actOnOpening();
}

void DeviceVertifyWgt::actOnOpening()
{
    QListWidgetItem* selected = nullptr;
    AppContext::instance().getCurrentItem(selected);
    // Nothing is announced unless the list's current item is connected and is this page's device.
    if (!selected || selected->data(DeviceListRole::ConnState).toString() != DeviceConnState::Conn)
        return;
    if (selected->data(DeviceListRole::DeviceName).toString() != m_deviceName)
        return;
    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(m_deviceName, profile))
        return;
    const QString model = ModelNames::modelOf(m_deviceName);
    const QStringList& online = profile.statusTable.presentUnits;
    // True only when the first online unit differs from the last announced one; hideEvent resets
    // that id to 0, so reopening re-announces. Example: online {"3","5"} with id 0 gives true.
    const bool newFirstModule = !online.isEmpty() && online.first().toInt() != m_vertifyModuleId;
    if (model == ModelNames::kZnd) {
        if (UpsWriteGate::pass(m_deviceName, this, false))
            emit sigSettingRegInfo(m_deviceName, 400, profile.vertifyTable.moduleId);
        if (newFirstModule) {
            m_vertifyModuleId = online.first().toInt();
            const int stored = profile.vertifyTable.moduleId;
            // A stored module id above 0 wins over the first online unit. Example: stored 0,
            // online first "3" announces module 3 and records 3.
            announceModule(m_deviceName, stored > 0 ? stored : m_vertifyModuleId);
        }
    } else if (ModelNames::isOneOf(model, {&ModelNames::kZnxZex, &ModelNames::kZnd31, &ModelNames::kZn})) {
        if (newFirstModule) {
            m_vertifyModuleId = online.first().toInt();
            announceModule(m_deviceName, m_vertifyModuleId);
        }
    }
}

void DeviceVertifyWgt::announceModule(const QString& device, int module)
{
    if (!m_bus)
        return;
    int overviewIndex = 0;
    int modulePageModule = 0;
    // Both ints start at 0 and are forwarded as they stand after these two emits, together with
    // the device and module.
    emit m_bus->sigGetOverViewWgtcurrentIndex(overviewIndex);
    emit m_bus->sigGetModuintDataWgtModID(modulePageModule);
    emit m_bus->sigDevVertifyDataParser(device, module, overviewIndex, modulePageModule);
}

// ---- row builders

QTableWidgetItem* DeviceVertifyWgt::nameCell(const VertifyInfo& item, bool withType) const
{
    const QString name = dictText(item.name);
    auto* cellItem = new QTableWidgetItem(name);
    cellItem->setToolTip(name);
    // ItemKeyRole keeps the register key used by the refresh slots to find the row's live value.
    cellItem->setData(ItemKeyRole, item.registerIndex);
    if (withType)
        cellItem->setData(VertifyTypeRole, item.vertifyType);
    return cellItem;
}

QPushButton* DeviceVertifyWgt::rowButton(const char* text, const QString& writeRegister, const QString& device,
                                         int row, const QString& tableType, const QString& coefficient)
{
    // Every row button carries its full context, so one slot serves all buttons of all tables.
    auto* button = new QPushButton(dictText(text));
    button->setProperty(kWriteRegisterIndex, writeRegister);
    button->setProperty(kDeviceName, device);
    button->setProperty(kRowIndex, row);
    button->setProperty(kTableType, tableType);
    button->setProperty(kCoefficient, coefficient);
    return button;
}

void DeviceVertifyWgt::initVertifyTable(const QString& device, const QList<VertifyInfo>& items, QTableWidget* table,
                                        const QString& tableType)
{
    setUpTable(table, 4);
    DeviceProfile profile;
    const bool found = AppContext::instance().getDeviceProfile(device, profile);
    // With no profile the flag is false and itemRows chooses rows as for a cleared configuration
    // flag.
    const bool flag = found && configurationFlag(profile.settingTable.register329Value);
    const QString model = ModelNames::modelOf(device);
    QStringList registers;
    for (const VertifyInfo& item : items)
        registers << item.writeRegisterIndex;
    // rows holds one entry per item: the table row to build, or a negative value to drop the item.
    const QList<int> rows = itemRows(model, flag, registers);
    const int kept = keptRows(rows);
    const bool cabinet = tableType == kEquipmentTable;
    // The cabinet table gets one extra row for restore-defaults, placed at index kept.
    table->setRowCount(kept + (cabinet ? 1 : 0));

    for (int i = 0; i < items.size(); ++i) {
        const int row = rows.at(i);
        if (row < 0)
            continue;
        const VertifyInfo& item = items.at(i);
        if (rowKind(model, item.writeRegisterIndex) == Kind::ModuleChooser) {
            // A failed chooser row ends the whole build, so later rows and the restore row are not
            // made.
            if (!buildChooserRow(device, item, table, tableType, row))
                return;
            continue;
        }
        buildStandardRow(device, item, table, tableType, row);
    }
    if (!cabinet)
        return;
    // The restore-defaults row follows the last built row.
    for (int c = 0; c < 3; ++c)
        table->setItem(kept, c, new QTableWidgetItem);
    auto* restore = new QPushButton(dictText("恢复默认"));
    const QString captured = device;
    // The device is captured by value, so a button from an earlier build for another device is
    // refused by restoreDefaults.
    connect(restore, &QPushButton::clicked, this, [this, captured] { restoreDefaults(captured); });
    table->setCellWidget(kept, 3, restore);
}

void DeviceVertifyWgt::buildStandardRow(const QString& device, const VertifyInfo& item, QTableWidget* table,
                                        const QString& tableType, int row)
{
    table->setItem(row, 0, nameCell(item, true));
    auto* value = new QLineEdit;
    value->setReadOnly(true);
    value->setPlaceholderText(dictText("实际值"));
    table->setCellWidget(row, 1, value);

    auto* input = new QLineEdit;
    // The page filters the edit's focus events to stash and restore its text.
    input->installEventFilter(this);
    const Kind kind = rowKind(ModelNames::modelOf(device), item.writeRegisterIndex);
    // Fixed kinds validate while typing; computed kinds get no validator and are checked against
    // bounds only at click time.
    if (isFixed(kind)) {
        input->setValidator(new CalibrationInputValidator(kind, input));
        input->setPlaceholderText(placeholder(kind));
    } else if (kind == Kind::ComputedModule) {
        // Registered so slotGetSysConfig321_329 can set its range placeholder and the click slot
        // knows to range-check it.
        m_modelRangeEdits << input;
    } else if (kind == Kind::ComputedCabinet) {
        m_equipmentRangeEdits << input;
    }
    table->setCellWidget(row, 2, input);

    QPushButton* button = rowButton("校正", item.writeRegisterIndex, device, row, tableType, item.coefficient);
    connect(button, &QPushButton::clicked, this, &DeviceVertifyWgt::slotVertifyBtnClicked);
    table->setCellWidget(row, 3, button);
}

bool DeviceVertifyWgt::buildChooserRow(const QString& device, const VertifyInfo& item, QTableWidget* table,
                                       const QString& tableType, int row)
{
    table->setItem(row, 0, nameCell(item, true));
    // Only one chooser row is tracked; a second one would replace these pointers.
    m_moduleValueEdit = new QLineEdit;
    m_moduleValueEdit->setReadOnly(true);
    m_moduleValueEdit->setPlaceholderText(dictText("实际值"));
    table->setCellWidget(row, 1, m_moduleValueEdit);
    m_moduleChooser = new QComboBox;
    m_moduleChooser->installEventFilter(this);

    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(device, profile)) {
        delete m_moduleChooser;
        m_moduleChooser = nullptr;
        return false;
    }
    // Each choice stores its module number as item data, which findData and currentData read back.
    for (int module : chooserModules(profile.statusTable.statusWord120, profile.statusTable.statusWord119)) {
        const QString text =
            module == 0 ? dictText("所有模块") : QStringLiteral("%1%2").arg(dictText("模块")).arg(module);
        m_moduleChooser->addItem(text, module);
    }
    table->setCellWidget(row, 2, m_moduleChooser);

    QPushButton* button = rowButton("设置寄存器按钮", item.writeRegisterIndex, device, row, tableType, item.coefficient);
    connect(button, &QPushButton::clicked, this, &DeviceVertifyWgt::slotchooseModBtnClicked);
    table->setCellWidget(row, 3, button);
    return true;
}

void DeviceVertifyWgt::initTransformTable(const QString& device, const QList<VertifyInfo>& items,
                                          QTableWidget* table)
{
    setUpTable(table, 3);
    table->setRowCount(items.size());
    const QString model = ModelNames::modelOf(device);
    for (int i = 0; i < items.size(); ++i) {
        const VertifyInfo& item = items.at(i);
        table->setItem(i, 0, nameCell(item, false));
        auto* input = new QLineEdit;
        input->installEventFilter(this);
        // The kind comes from registerIndex, and the button writes to registerIndex too, unlike
        // the other tables which use writeRegisterIndex.
        const Kind kind = transformerKind(model, item.registerIndex);
        input->setValidator(new CalibrationInputValidator(kind, input));
        input->setPlaceholderText(placeholder(kind));
        table->setCellWidget(i, 1, input);
        QPushButton* button = rowButton("校正", item.registerIndex, device, i, kTransformTable, item.coefficient);
        connect(button, &QPushButton::clicked, this, &DeviceVertifyWgt::slotVertifyBtnClicked);
        table->setCellWidget(i, 2, button);
    }
}

// ---- writes

bool DeviceVertifyWgt::refuseValue(int check)
{
    // Empty input is refused silently; coefficient and range errors show a prompt.
    switch (static_cast<ValueCheck>(check)) {
    case ValueCheck::Ok:
        return false;
    case ValueCheck::Empty:
        return true;
    case ValueCheck::BadCoefficient:
        showPromptBox(dictText("校正系数错误"), this);
        return true;
    case ValueCheck::OutOfRange:
        showPromptBox(dictText("校正值超出范围"), this);
        return true;
    }
    // Any value outside the listed cases is refused.
    return true;
}

void DeviceVertifyWgt::slotVertifyBtnClicked()
{
    // Called other than as a slot, sender() is not a button and nothing happens.
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    const QString device = button->property(kDeviceName).toString();
    // A button from a table built for another device, or a closed write gate, stops the write.
    if (device != m_deviceName || !UpsWriteGate::pass(m_deviceName, this))
        return;
    const QString writeRegister = button->property(kWriteRegisterIndex).toString();
    const int row = button->property(kRowIndex).toInt();
    const QString tableType = button->property(kTableType).toString();
    const QString coefficient = button->property(kCoefficient).toString();

    QTableWidget* table = nullptr;
    int inputColumn = 2;
    if (tableType == kEquipmentTable) {
        table = m_equipmentTable;
    } else if (tableType == kModelTable) {
        table = m_modelTable;
    } else if (tableType == kTransformTable) {
        table = m_transformTable;
        // Transformer rows have no actual-value column, so their input sits one column left.
        inputColumn = 1;
    } else {
        return;
    }
    // Guards against a row that vanished since the button was built.
    if (row < 0 || row >= table->rowCount())
        return;
    QLineEdit* input = cell<QLineEdit>(table, row, inputColumn);
    if (!input)
        return;

    const bool cabinetRange = table == m_equipmentTable && m_equipmentRangeEdits.contains(input);
    const bool moduleRange = table == m_modelTable && m_modelRangeEdits.contains(input);
    QString text = input->text();
    if (cabinetRange || moduleRange) {
        const float low = cabinetRange ? m_equipmentRangeLow : m_modelRangeLow;
        const float high = cabinetRange ? m_equipmentRangeHigh : m_modelRangeHigh;
        // Out-of-range text is replaced by the text held before focus-in and nothing is written.
        if (!withinComputedRange(text, low, high)) {
            input->setText(input->property(kContents).toString());
            return;
        }
        // Empty text inside the range would be refused by refuseValue, so it is sent as zero
        // instead.
        if (text.isEmpty())
            text = QStringLiteral("0");
    }
    int value = 0;
    // registerValue converts the text with the coefficient into an int register value; any non-Ok
    // check stops the write.
    if (refuseValue(static_cast<int>(registerValue(text, coefficient, value))))
        return;
    emit sigSendVertifyInfo(device, writeRegister, QString::number(value));
}

void DeviceVertifyWgt::slotchooseModBtnClicked()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    const QString device = button->property(kDeviceName).toString();
    if (device != m_deviceName || !UpsWriteGate::pass(m_deviceName, this))
        return;
    const QString writeRegister = button->property(kWriteRegisterIndex).toString();
    const int row = button->property(kRowIndex).toInt();
    const QString coefficient = button->property(kCoefficient).toString();
    qInfo().noquote() << "---> module set: rows" << m_modelTable->rowCount() << "row" << row;
    if (row < 0 || row >= m_modelTable->rowCount())
        return;
    // The chooser is looked up in the module table only, by the row stored on the button.
    auto* chooser = cell<QComboBox>(m_modelTable, row, 2);
    if (!chooser || chooser->currentIndex() < 0)
        return;
    // The item data is the module number, so module 0 is the all-modules choice.
    const int module = chooser->currentData().toInt();
    int value = 0;
    if (refuseValue(static_cast<int>(moduleRegisterValue(module, coefficient, value))))
        return;
    // A non-numeric register property converts to 0.
    emit sigSettingRegInfo(device, writeRegister.toInt(), value);
    // Modules 1..30 are announced as chosen; anything else, such as 0 for all modules, falls back
    // to the last announced module.
    announceModule(m_deviceName, module >= 1 && module <= 30 ? module : m_vertifyModuleId);
}

void DeviceVertifyWgt::restoreDefaults(const QString& device)
{
    if (device != m_deviceName || !UpsWriteGate::pass(device, this))
        return;
    emit sigSendVertifyInfo(device, QStringLiteral("352"), QStringLiteral("68"));
}

// ---- what the device reports

void DeviceVertifyWgt::slotSetModelAndEqupData(QString device)
{
    // Live data changes the page only while it shows and its device is both m_deviceName and the
    // selected device.
    if (!isVisible() || device != m_deviceName || !AppContext::instance().isCurrentDevice(device))
        return;
    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(device, profile))
        return;
    refreshModules(profile);
    refreshCabinet(profile);
    refreshTransformer(profile);
}

void DeviceVertifyWgt::refreshModules(const DeviceProfile& profile)
{
    const QString key = profile.baseInfo.DeviceModelType;
    const int word = profile.vertifyTable.calibratableMask;
    int single = 0;
    for (const UnitStatus& unit : profile.statusTable.unitStatus)
        single += unit.online && !unit.thirdWordSet ? 1 : 0;
    const ModuleParts parts = moduleParts(key, profile.baseInfo.DeviceTriphaseType, word, single == 1);
    // Only two hint cases set text; otherwise the hint keeps what it had, which is empty after an
    // opening.
    if (parts.hint == ModuleParts::Hint::CannotCalibrate)
        m_modelHint->setText(dictText("无法校正"));
    else if (parts.hint == ModuleParts::Hint::ModuleNumber)
        m_modelHint->setText(QStringLiteral("%1%2").arg(dictText("可校正模块编号")).arg(word));
    // For models that do not refresh module rows, only the hint above changes.
    if (!refreshesModuleRows(key))
        return;
    for (int r = 0; r < m_modelTable->rowCount(); ++r) {
        const QTableWidgetItem* name = m_modelTable->item(r, 0);
        if (!name)
            continue;
        const int part = partIndex(name->data(VertifyTypeRole).toString());
        auto* button = cell<QPushButton>(m_modelTable, r, 3);
        // A negative part index leaves the button as built.
        if (part >= 0 && button)
            button->setEnabled(parts.enabled[part]);
        const QString registerKey = name->data(ItemKeyRole).toString();
        auto* value = cell<QLineEdit>(m_modelTable, r, 1);
        // Only some registers show the profile's value here; the others are filled by
        // slotSetModelAndEqupCurrData.
        if (value && showsLiveModuleValue(registerKey))
            value->setText(valueOf(profile.vertifyTable.model, registerKey));
    }
}

void DeviceVertifyWgt::refreshCabinet(const DeviceProfile& profile)
{
    const bool calibratable = cabinetCalibratable(profile.baseInfo.DeviceModelType, profile.statusTable.statusWord81);
    for (int r = 0; r < m_equipmentTable->rowCount(); ++r) {
        const QTableWidgetItem* name = m_equipmentTable->item(r, 0);
        auto* button = cell<QPushButton>(m_equipmentTable, r, 3);
        // Rows without a name or button are skipped; the restore row has both, so its button
        // follows calibratable too.
        if (!name || !button)
            continue;
        button->setEnabled(calibratable);
        if (!calibratable)
            m_equipmentHint->setText(dictText("无法校正"));
        if (auto* value = cell<QLineEdit>(m_equipmentTable, r, 1))
            value->setText(valueOf(profile.vertifyTable.equipment, name->data(ItemKeyRole).toString()));
    }
}

void DeviceVertifyWgt::refreshTransformer(const DeviceProfile& profile)
{
    for (int r = 0; r < m_transformTable->rowCount(); ++r) {
        const QTableWidgetItem* name = m_transformTable->item(r, 0);
        auto* button = cell<QPushButton>(m_transformTable, r, 2);
        if (!name || !button)
            continue;
        // Each transformer row is judged on its own reported value, so rows can differ.
        const bool calibratable =
            transformerCalibratable(valueOf(profile.vertifyTable.transformer, name->data(ItemKeyRole).toString()));
        button->setEnabled(calibratable);
        if (!calibratable)
            m_equipmentHint->setText(dictText("无法校正"));
    }
}

void DeviceVertifyWgt::slotSetModelAndEqupCurrData(QString device)
{
    // No visibility check here, unlike slotSetModelAndEqupData, so values update while hidden.
    if (device != m_deviceName)
        return;
    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(device, profile))
        return;
    const QStringList& texts = profile.statusTable.moduleRegs2000; // entry 0: register 2001
    for (int r = 0; r < m_modelTable->rowCount(); ++r) {
        const QTableWidgetItem* name = m_modelTable->item(r, 0);
        auto* value = cell<QLineEdit>(m_modelTable, r, 1);
        if (!name || !value)
            continue;
        // Maps a register key to its entry; e.g. key "2005" gives entry 4. A non-numeric key gives
        // 0 - 2001 and is skipped.
        const int i = name->data(ItemKeyRole).toString().toInt() - 2001;
        if (i >= 0 && i < texts.size())
            value->setText(texts.at(i));
    }
}

void DeviceVertifyWgt::slotGetVertifyModelID(QString device)
{
    // Only ZND model pages have a module echo to show.
    if (device != m_deviceName || ModelNames::modelOf(device) != ModelNames::kZnd)
        return;
    DeviceProfile profile;
    // Needs the chooser row; pages whose rows include no chooser ignore the echo.
    if (!AppContext::instance().getDeviceProfile(device, profile) || !m_moduleChooser || !m_moduleValueEdit)
        return;
    const int module = profile.vertifyTable.moduleId;
    const int index = m_moduleChooser->findData(module);
    if (index >= 0) {
        m_moduleChooser->setCurrentIndex(index);
        m_moduleValueEdit->setText(m_moduleChooser->itemText(index));
    } else {
        // A module not offered by the chooser is still shown as its bare number.
        m_moduleValueEdit->setText(QString::number(module));
    }
}

void DeviceVertifyWgt::slotGetSysConfig321_329(QString device, QStringList values)
{
    if (device != m_deviceName)
        return;
    const ComputedRanges ranges = computeRanges(values);
    // On an invalid reply the previous bounds and placeholders are kept.
    if (!ranges.valid) // register 327 = 0 or a short reply: the bounds stay
        return;
    m_equipmentRangeLow = ranges.cabinetLow;
    m_equipmentRangeHigh = ranges.cabinetHigh;
    m_modelRangeLow = ranges.moduleLow;
    m_modelRangeHigh = ranges.moduleHigh;
    const QString word = dictText("范围");
    const QString cabinetText = rangeText(word, m_equipmentRangeLow, m_equipmentRangeHigh);
    const QString moduleText = rangeText(word, m_modelRangeLow, m_modelRangeHigh);
    // Only edits registered since the last build or hide get the new text; others keep their
    // earlier placeholder.
    for (QLineEdit* edit : qAsConst(m_equipmentRangeEdits))
        edit->setPlaceholderText(cabinetText);
    for (QLineEdit* edit : qAsConst(m_modelRangeEdits))
        edit->setPlaceholderText(moduleText);
}

// ---- events

bool DeviceVertifyWgt::event(QEvent* event)
{
    if (event->type() == RetranslateEvent::EventType) {
        // Relies on m_docks and kPanelTitles sharing index order; row texts are not retranslated
        // here.
        for (int i = 0; i < m_docks.size(); ++i)
            m_docks.at(i)->setWindowTitle(dictText(kPanelTitles[i]));
    }
    return IContentWgt::event(event);
}

bool DeviceVertifyWgt::eventFilter(QObject* watched, QEvent* event)
{
    // The combo box is also filtered but fails this cast, so it passes straight to the base class.
    if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
        if (event->type() == QEvent::FocusIn) {
            // The edit is emptied on focus-in so the user types fresh; the old text is kept for
            // restoring.
            edit->setProperty(kContents, edit->text());
            edit->clear();
        } else if (event->type() == QEvent::FocusOut) {
            QString text = edit->text();
            int pos = 0;
            const QValidator* validator = edit->validator();
            // Leaving an edit empty, or with text its validator does not fully accept, puts the
            // stashed text back; edits without a validator only need to be non-empty.
            if (text.isEmpty() || (validator && validator->validate(text, pos) != QValidator::Acceptable))
                edit->setText(edit->property(kContents).toString());
        }
    }
    return IContentWgt::eventFilter(watched, event);
}

void DeviceVertifyWgt::hideEvent(QHideEvent* event)
{
    // Reset so that the next opening sees the first online module as new and announces it again.
    m_vertifyModuleId = 0;
    if (announcesModule(ModelNames::modelOf(m_deviceName))) {
        // From the event loop: a hide that is part of tearing the window
        // down (the main window deleting its page frames) must not reach
        // receivers that are half destroyed; the page's end drops the call.
        const QString device = m_deviceName;
        // Passing this as context means Qt drops the queued call if the page is destroyed first.
        QTimer::singleShot(0, this, [this, device] { announceModule(device, 0); });
    }
    // These edits belong to the current build; setDeviceJson rebuilds them on the next opening.
    m_equipmentRangeEdits.clear();
    m_modelRangeEdits.clear();
    IContentWgt::hideEvent(event);
}
