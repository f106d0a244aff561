#pragma once

#include "frame/icontentwgt.h"
#include "model/deviceprofile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

class CMessageBus;
class QComboBox;
class QDockWidget;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// The calibration page, page kind 13: the cabinet, transformer and module
// calibration items of a device as three tables, rebuilt from the device's
// profile each time the page is opened for a device. A calibrate button
// writes its row's input divided by the item's coefficient (rounded to a
// whole register value) to the item's register; the module chooser row of
// "ZND(60-1200kVA)" writes the chosen module to register 400; the cabinet
// table's last row restores the device's calibration defaults (352 = 68).
//
// Every write goes through the UPS write gate for the page's own device,
// which must still be the selected one; a coefficient that is 0 or not a
// number, or a value outside -32768..65535, writes nothing and says so.
// Input ranges come from CalibrationRules; rows with computed ranges check
// their input against the bounds of the last system configuration reply of
// the page's device and show their previous text again when it lies outside.
//
// Live data, module values, the module echo and the system configuration
// reply change the page only when they name the page's device (live data
// also only while the page shows and the device is selected). Hiding the
// page of a modular device announces module 0 from the event loop, which
// ends the calibration polling. GUI thread only.
class DeviceVertifyWgt : public IContentWgt
{
    Q_OBJECT
public:
    static const QString kEquipmentTable;
    static const QString kTransformTable;
    static const QString kModelTable;

    explicit DeviceVertifyWgt(QWidget* parent = nullptr);

    void OkBtnClicked() override {}
    void CancelBtnClicked() override {}
    void CloseBtnClicked() override {}
    void setDeviceJson(const QJsonObject& device) override;

    // Row builders (the cabinet or module table, and the transformer table).
    void initVertifyTable(const QString& device, const QList<EXmlParser::VertifyInfo>& items, QTableWidget* table,
                          const QString& tableType);
    void initTransformTable(const QString& device, const QList<EXmlParser::VertifyInfo>& items,
                            QTableWidget* table);

    // What the page shows, for its tests.
    QString deviceName() const { return m_deviceName; }
    int vertifyModuleId() const { return m_vertifyModuleId; }
    QTableWidget* equipmentTable() const { return m_equipmentTable; }
    QTableWidget* transformTable() const { return m_transformTable; }
    QTableWidget* modelTable() const { return m_modelTable; }
    QComboBox* moduleChooser() const { return m_moduleChooser; }
    QLineEdit* moduleValueEdit() const { return m_moduleValueEdit; }
    QLabel* modelHint() const { return m_modelHint; }
    QLabel* equipmentHint() const { return m_equipmentHint; }
    QDockWidget* panel(int index) const { return m_docks.value(index); }
    bool panelShown(int index) const;
    float equipmentRangeLow() const { return m_equipmentRangeLow; }
    float equipmentRangeHigh() const { return m_equipmentRangeHigh; }
    float modelRangeLow() const { return m_modelRangeLow; }
    float modelRangeHigh() const { return m_modelRangeHigh; }
    // The restore-defaults button of the cabinet table, null without one.
    QPushButton* restoreButton() const;

signals:
    void sigSendVertifyInfo(QString device, QString reg, QString value);
    void sigSettingRegInfo(QString device, int reg, int value);

public slots:
    void slotVertifyBtnClicked();
    void slotchooseModBtnClicked();
    void slotSetModelAndEqupData(QString device);
    void slotSetModelAndEqupCurrData(QString device);
    void slotGetVertifyModelID(QString device);
    void slotGetSysConfig321_329(QString device, QStringList values);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makePanel(int index, const char* title, QTableWidget*& table, QLabel** hint, int spacing);
    void clearTables();
    static void setUpTable(QTableWidget* table, int columns);
    QTableWidgetItem* nameCell(const EXmlParser::VertifyInfo& item, bool withType) const;
    QPushButton* rowButton(const char* text, const QString& writeRegister, const QString& device, int row,
                           const QString& tableType, const QString& coefficient);
    void buildStandardRow(const QString& device, const EXmlParser::VertifyInfo& item, QTableWidget* table,
                          const QString& tableType, int row);
    bool buildChooserRow(const QString& device, const EXmlParser::VertifyInfo& item, QTableWidget* table,
                         const QString& tableType, int row);
    void restoreDefaults(const QString& device);
    void announceModule(const QString& device, int module);
    void actOnOpening();
    bool refuseValue(int check);

    void refreshModules(const EXmlParser::DeviceProfile& profile);
    void refreshCabinet(const EXmlParser::DeviceProfile& profile);
    void refreshTransformer(const EXmlParser::DeviceProfile& profile);

    QListWidget* m_list = nullptr;
    QListWidgetItem* m_equipmentItem = nullptr;
    QListWidgetItem* m_transformItem = nullptr;
    QListWidgetItem* m_modelItem = nullptr;
    QTableWidget* m_equipmentTable = nullptr;
    QTableWidget* m_transformTable = nullptr;
    QTableWidget* m_modelTable = nullptr;
    QList<QDockWidget*> m_docks;
    QLineEdit* m_moduleValueEdit = nullptr;
    QComboBox* m_moduleChooser = nullptr;
    QLabel* m_modelHint = nullptr;
    QLabel* m_equipmentHint = nullptr;
    CMessageBus* m_bus = nullptr;
    QString m_deviceName;
    int m_vertifyModuleId = 0;
    float m_equipmentRangeHigh = 0;
    float m_equipmentRangeLow = 0;
    float m_modelRangeHigh = 0;
    float m_modelRangeLow = 0;
    QList<QLineEdit*> m_equipmentRangeEdits;
    QList<QLineEdit*> m_modelRangeEdits;
};
