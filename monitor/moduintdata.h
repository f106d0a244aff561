#pragma once

#include "model/deviceprofile.h"
#include "monitor/moduledatarules.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class CMessageBus;
class QComboBox;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;

// The module (unit) data page of the overview workspace: the dock "单元数据"
// with a table of the selected device's unit data names and values and,
// for the modular models, a selector of its online modules with "确定".
//
// The layout follows the device's model (card model names mapped to the
// serial ones in the network-card edition): the modular models get the
// module table and the selector, the 1-3 kVA model its two values, the
// models without unit data an empty table; any other model leaves the page
// as it is. Values follow every sigModuleDataParser of the selected device,
// the module list every sigStatusDataParser of it (the combo box is filled
// again only when the list or the device changed); an announcement of the
// selected device while the page shows another one lays the page out for
// the selected device first. Announcements of other devices change nothing.
//
// "确定" confirms the chosen module: the page announces it on
// sigOnlineModuleDataParser and the main window has the device's poll
// scheduler read that module instead of the main read set; the blank entry
// announces module 0. A confirmed module is polled only while the page is
// shown for its device: hiding the page or selecting another device
// announces 0 for it, showing the page announces it again. Without a
// selected device "确定" shows "创建设备". The calibration page asks for the
// confirmed module through sigGetModuintDataWgtModID.
//
// Built with BuildUi::OnFirstShow (the workspace does, the page being
// hidden at start), the dock, the tables and the selector are made only
// when the page is first shown or one of its parts is asked for; what they
// are told until then is kept and done then, in order (the texts in the
// language of that moment), so the page shows what it would have shown.
// The confirmed module and the announcements do not wait. GUI thread only.
class ModUintData : public QWidget
{
    Q_OBJECT
public:
    enum class BuildUi { Now, OnFirstShow };
    explicit ModUintData(QWidget* parent = nullptr, BuildUi build = BuildUi::Now);

    // Lays the page out for the device (the workspace calls it when a
    // device is selected or refreshed; a language change calls it again).
    void reloadDevice(const QString& deviceName);

    // The device the page was last laid out for.
    QString deviceName() const { return m_deviceName; }
    // The confirmed module: 0 none, 100 the blank entry, else the module.
    int selectedModule() const { return m_selection.selected(); }
    // The parts; asking for one builds them.
    QTableWidget* unitTable() const;
    QWidget* selectorPanel() const;
    QTableWidget* selectorTable() const;
    QComboBox* moduleCombo() const;
    QPushButton* okButton() const;
    QToolButton* titleButton() const;
    // The value cells in the order the layout made them.
    const QList<QTableWidgetItem*>& valueCells() const;
    // Whether the parts exist yet.
    bool isUiBuilt() const { return m_unitTable != nullptr; }
    void setVisible(bool visible) override;

public slots:
    void slotInitDataItem(QString deviceName);
    void slotVisualDataParser(QString deviceName);
    void slotModDataItemChanged(QString deviceName, bool selected);
    void slotOkBtnClicked();
    void slotGetOptionIndexRecord(int& module);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // What the parts are told while they do not exist yet.
    struct UiOp {
        enum Kind { SelectorShown, BuildModular, BuildSmall, ClearTable, FillCombo, ModularValues, SmallValues };
        Kind kind = ClearTable;
        bool shown = false;
        QList<EXmlParser::UnitData> names;
        QStringList texts;           // combo entries; the small values
        QStringList block1, block2;  // module registers
    };
    // True (and the operation kept) when the parts do not exist yet.
    bool keep(UiOp op);
    void ensureUi();
    void initUi();
    void initSelector(QWidget* panel);
    void initConnections();
    QTableWidgetItem* addValueCell(int row, int column);
    void buildModularTable(const QList<EXmlParser::UnitData>& names);
    void buildSmallTable(const QList<EXmlParser::UnitData>& names);
    void clearUnitTable();
    void fillModuleCombo(const QStringList& onlineModules);
    void updateModularValues(const EXmlParser::DeviceStatusTable& table);
    void updateSmallValues(const EXmlParser::DeviceLiveState& state);
    ModuleDataRules::Layout layoutOf(const QString& deviceName) const;
    // The selected device's name; empty without one.
    QString selectedDevice() const;
    // Lays the page out for the selected device when it shows another one.
    void followSelectedDevice();
    // For an announcement of the selected device: follows it and copies its
    // profile; false for any other device or one missing from the map.
    bool selectedDeviceProfile(const QString& deviceName, EXmlParser::DeviceProfile& profile);
    // True when a device is selected whose model shows no modules.
    bool selectedDeviceWithoutModules() const;
    // Announces the module for the device shown.
    void announceModule(int module);
    // Announces 0 for a confirmed module and forgets it.
    void withdrawModule();

    QTableWidget* m_unitTable = nullptr;
    QWidget* m_selectorPanel = nullptr;
    QTableWidget* m_selectorTable = nullptr;
    QTableWidgetItem* m_selectorLabel = nullptr;
    QComboBox* m_moduleCombo = nullptr;
    QPushButton* m_okButton = nullptr;
    QToolButton* m_titleButton = nullptr;
    QString m_deviceName;
    QList<QTableWidgetItem*> m_valueCells; // owned by the table
    CMessageBus* m_bus = nullptr;
    ModuleDataRules::ModuleSelection m_selection;
    QStringList m_lastModuleList;
    QString m_comboDeviceName;
    int m_edition = 1;
    QVector<UiOp> m_pendingUi; // until the parts exist
};
