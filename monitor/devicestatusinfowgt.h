#pragma once

#include "model/deviceprofile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QDockWidget;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;

// The status page of the overview workspace: the selected device's system
// status items in the dock "整机状态" and the status bits of its units in the
// dock "单元状态".
//
// reloadDevice(name) lays both tables out from the device's status
// description (its DeviceProfile); once any status announcement was seen in
// this run it also fills in the states the profile holds. The values follow
// every sigStatusDataParser of the selected device ("MainStatus" the system
// table, "UnitStatus" the unit table; one that comes while the page shows
// another device lays the page out for the selected one first);
// announcements of other devices change nothing, and a device that is not
// in the device map leaves the page as it is. A click on a dock's title collapses that dock to its title
// while the other one is expanded, and expands it again.
//
// Built with BuildUi::OnFirstShow (the workspace does, the page being
// hidden at start), the docks and tables are made only when the page is
// first shown or one of its parts is asked for; what the tables are told
// until then is kept and done then, in order (the texts in the language of
// that moment), so the page shows what it would have shown. GUI thread only.
class DeviceStatusInfoWgt : public QWidget
{
    Q_OBJECT
public:
    enum class BuildUi { Now, OnFirstShow };
    explicit DeviceStatusInfoWgt(QWidget* parent = nullptr, BuildUi build = BuildUi::Now);

    // Lays the page out for the device (the workspace calls it when a
    // device is created or selected).
    void reloadDevice(const QString& deviceName);

    // The device the page was last laid out for.
    QString deviceName() const { return m_deviceName; }
    // The parts; asking for one builds the docks.
    QTableWidget* systemTable() const;
    QTableWidget* unitTable() const;
    QToolButton* systemTitleButton() const;
    QToolButton* unitTitleButton() const;
    QDockWidget* systemDockWidget() const;
    QDockWidget* unitDockWidget() const;
    // Whether the docks and tables exist yet.
    bool isUiBuilt() const { return m_systemTable != nullptr; }
    void setVisible(bool visible) override;

public slots:
    void slotVisualDataParser(QString deviceName, QString kind);
    void slotSelSurvelilItemChanged(QString deviceName);

protected:
    bool event(QEvent* event) override;

private:
    static constexpr int kUnitNameWidth = 120; // the bit name column, at least

    // What the tables are told while they do not exist yet.
    struct TableOp {
        enum Kind { LayoutSystem, UpdateSystem, LayoutUnit, UpdateUnit } kind = UpdateSystem;
        QList<EXmlParser::StatusInfo> items;
        QList<EXmlParser::UnitStatus> units;
        bool isSystem() const { return kind == LayoutSystem || kind == UpdateSystem; }
    };
    void keep(TableOp op);
    void ensureUi();
    void initUi();
    void initConnections();
    void refreshStatus(const QString& deviceName, const QString& kind);
    // A click on a dock's title button (the other dock's button tells
    // whether that dock is expanded).
    void toggleDock(QToolButton* clicked, QToolButton* other, QDockWidget* dock, QTableWidget* table);
    void layoutSystemTable(const QList<EXmlParser::StatusInfo>& items);
    void updateSystemTable(const QList<EXmlParser::StatusInfo>& items);
    void layoutUnitTable(const QList<EXmlParser::UnitStatus>& units);
    void updateUnitTable(const QList<EXmlParser::UnitStatus>& units);
    void fitUnitNameColumn();
    void retranslate();

    QDockWidget* m_unitDock = nullptr;
    QDockWidget* m_systemDock = nullptr;
    QTableWidget* m_unitTable = nullptr;
    QTableWidget* m_systemTable = nullptr;
    QToolButton* m_unitTitleBtn = nullptr;
    QToolButton* m_systemTitleBtn = nullptr;
    QList<QTableWidgetItem*> m_unitRowItems;     // the bit names of column 0
    QList<QTableWidgetItem*> m_systemNameItems;  // the name cells of the system table
    QStringList m_unitRowNames;                 // their source texts, for a language change
    QStringList m_systemNames;
    QStringList m_unitNames;                    // the unit header texts
    bool m_statusReceived = false;
    QString m_deviceName;
    QVector<TableOp> m_pendingTables; // until the tables exist
};
