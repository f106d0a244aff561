#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QDockWidget;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;

namespace EXmlParser {
struct StatusInfo;
struct UnitStatus;
}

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
// while the other one is expanded, and expands it again. GUI thread only.
class DeviceStatusInfoWgt : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceStatusInfoWgt(QWidget* parent = nullptr);

    // Lays the page out for the device (the workspace calls it when a
    // device is created or selected).
    void reloadDevice(const QString& deviceName);

    // The device the page was last laid out for.
    QString deviceName() const { return m_deviceName; }
    QTableWidget* systemTable() const { return m_systemTable; }
    QTableWidget* unitTable() const { return m_unitTable; }
    QToolButton* systemTitleButton() const { return m_systemTitleBtn; }
    QToolButton* unitTitleButton() const { return m_unitTitleBtn; }
    QDockWidget* systemDockWidget() const { return m_systemDock; }
    QDockWidget* unitDockWidget() const { return m_unitDock; }

public slots:
    void slotVisualDataParser(QString deviceName, QString kind);
    void slotSelSurvelilItemChanged(QString deviceName);

protected:
    bool event(QEvent* event) override;

private:
    static constexpr int kUnitNameWidth = 120; // the bit name column, at least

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
};
