#pragma once

#include "app/messagebus.h"
#include "frame/frmframework.h"
#include "model/deviceprofile.h"

#include <QList>
#include <QString>
#include <QVector>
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
// - Built with BuildUi::OnFirstShow (the workspace does, the page being
//   hidden at start), the cards and the table are made only when the page
//   is first shown or one of its parts is asked for; until then what the
//   table would be told is kept and done then, in order, so the page shows
//   exactly what it would have shown. The curve, the shutdown actions and
//   every connection exist from the start either way.
// GUI thread only.
class VisualDataInfoWgt : public QWidget
{
    Q_OBJECT
public:
    enum class BuildUi { Now, OnFirstShow };
    explicit VisualDataInfoWgt(QWidget* parent = nullptr, BuildUi build = BuildUi::Now);

    void showDataPage(const QString& deviceName, int type);
    // Restarts (true) the curve; the overview does so before it shows a page.
    void resetCurve(const bool& restart);

    // The parts: asking for the table or a title button builds the cards.
    QTableWidget* table() const;
    ExtendLineWgt* curve() const { return m_curve; }
    QToolButton* tableTitleBtn() const;
    QToolButton* curveTitleBtn() const;
    // Whether the cards and the table exist yet.
    bool isUiBuilt() const { return m_table != nullptr; }
    void setVisible(bool visible) override;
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
    // What the table is told while it does not exist yet.
    struct TableOp {
        enum Kind { Build, Fill, Clear } kind = Fill;
        EXmlParser::VisualDataSection section;
        int type = 0;
        int phaseCode = -1;
        QList<int> columns;
    };

    void ensureUi();
    void initUi();
    void initConnections();
    void setTitles(const QString& title);
    // The table operations: done at once when the table exists, else kept.
    void buildTable(const EXmlParser::VisualDataSection& section, int phaseCode);
    void fillTable(const EXmlParser::VisualDataSection& section);
    void clearTableValues();
    void keep(TableOp op);
    // Rows, columns, headers and empty value cells for the section, laid
    // out for the page type and the device's phase code.
    static void layOutTable(QTableWidget* table, const EXmlParser::VisualDataSection& section, int type,
                            int phaseCode);
    // The value texts into the cells that exist.
    static void fillCells(QTableWidget* table, const EXmlParser::VisualDataSection& section);
    // Empties the value cells of every row in the columns.
    static void clearColumns(QTableWidget* table, const QList<int>& columns);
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
    // Until the cards exist: the title and the table operations to do then.
    QString m_pendingTitle;
    bool m_titlePending = false;
    QVector<TableOp> m_pendingTable;
};
