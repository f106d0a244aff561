#pragma once

#include "app/messagebus.h"
#include "frame/frmframework.h"
#include "model/deviceprofile.h"

#include <QString>
#include <QWidget>

class ExtendLineWgt;
class SmallMachineShutdown;
class QTableWidget;
class QToolButton;

// The live data page of the overview workspace: one measurement section
// (bypass, mains, output or battery; see LiveDataPageType) of one device as
// a table, and below it the voltage curve of the section's first value.
//
// - showDataPage(device, type) remembers the device, builds the table from
//   the section's description (rows per group, value columns by the
//   device's phase code), fills it and adds one curve sample. A device
//   missing from the device map changes nothing; a type outside 0..3 only
//   remembers the device.
// - A live-data announcement of the page's device, while it is the selected
//   one, refreshes the cell texts (the layout stays) and adds one curve
//   sample; announcements of any other device, serial or card, change
//   nothing. After the refresh the announcement goes on to the shutdown
//   actions of the small models (SmallMachineShutdown), whose UPS delay
//   writes leave as sigSendCommandContorl.
// - Selecting another device shows it and restarts the curve, so two
//   devices' samples never form one line. Connecting a device restarts the
//   curve.
// - After a deletion (the device list has already removed the device and
//   chosen the next one) the page shows the newly selected device; only
//   when no device is left does it empty its value cells (column 1 for the
//   1-3 kVA single-phase models, columns 1-3 for the others) and its curve.
// - A language change rebuilds the table: category texts are translated,
//   item names in the header are not.
// GUI thread only.
class VisualDataInfoWgt : public QWidget
{
    Q_OBJECT
public:
    explicit VisualDataInfoWgt(QWidget* parent = nullptr);

    void showDataPage(const QString& deviceName, int type);
    // Restarts (true) the curve; the overview does so before it shows a page.
    void resetCurve(const bool& restart);

    QTableWidget* table() const { return m_table; }
    ExtendLineWgt* curve() const { return m_curve; }
    QToolButton* tableTitleBtn() const { return m_tableTitleBtn; }
    QToolButton* curveTitleBtn() const { return m_curveTitleBtn; }
    QString deviceName() const { return m_deviceName; }
    int pageType() const { return m_pageType; }
    SmallMachineShutdown* smallMachineShutdown() const { return m_shutdown; }

signals:
    void sigSendCommandContorl(QString device, int reg, uint16 value);

public slots:
    void slotVisualDataParser(QString deviceName);
    void slotSelSurvelilItemChanged(QString deviceName);
    void slotDeviceDelete();
    void slotDeviceConn();

protected:
    bool event(QEvent* event) override;

private:
    void initUi();
    void initConnections();
    // Rows, columns, headers and empty value cells for the section.
    void buildTable(const EXmlParser::VisualDataSection& section, QTableWidget* table);
    // The value texts into the cells that exist.
    void fillTable(const EXmlParser::VisualDataSection& section, QTableWidget* table);
    // Empties the value cells of every row, the columns chosen by the
    // model of the page's device.
    void clearTableValues(QTableWidget* table);
    // One curve sample: the section's first value on the page type's range.
    void addCurveSample(const EXmlParser::VisualDataSection& section);

    QTableWidget* m_table = nullptr;
    ExtendLineWgt* m_curve = nullptr;
    QToolButton* m_tableTitleBtn = nullptr;
    QToolButton* m_curveTitleBtn = nullptr;
    QString m_deviceName;
    int m_pageType = 0;
    CFrmHelper m_frmHelper;
    SmallMachineShutdown* m_shutdown = nullptr;
};
