#pragma once

#include "model/deviceidentity.h"

#include <QListWidget>
#include <QPointer>

class QAction;
class QMenu;

// The list of monitored devices: one row per device, its record in the
// row's roles (model/devicelistrole.h), drawn by ExtendListWgtDelegate,
// which the list owns. Rows are appended and never reordered.
//
// The selected device is the one row whose role 209 is true. A left press on
// a row, selectFirstItem and reselectCurrentItem make a row the selected
// device and emit sigItemClicked with it (the receiver runs inside the emit);
// a press on empty space changes nothing.
//
// A right press on a row selects it first when it is not the selected device
// (as a left press does), makes it the list's current row and then runs the
// device context menu of the frame files for it: connect or disconnect by
// its state, the alarm list only while it holds alarm texts, delete always.
// The menu and its actions are frame objects found by id at every press;
// their receivers act on the list's current row, which is the row the menu
// was opened on. A missing menu shows nothing; a missing action keeps its
// last visibility. GUI thread only.
class SurveillanceListWgt : public QListWidget
{
    Q_OBJECT
public:
    // The frame ids of the device context menu and of its actions.
    static const char* const kContextMenuId;
    static const char* const kConnectActionId;
    static const char* const kDisconnectActionId;
    static const char* const kShowWarningsActionId;
    static const char* const kDeleteActionId;

    explicit SurveillanceListWgt(QWidget* parent = nullptr);

    // Appends a row for the creation record in state "CREATE", makes it the
    // selected device (role 209, without sigItemClicked) and the current
    // row. A key that is listed already shows "重复创建" in the "PROMPT" box
    // and adds nothing: the result is null then, else the new row.
    QListWidgetItem* addDeviceItem(const EXmlParser::DeviceBaseInfo& info);

    // The first row whose key (role 200) is the name, or null.
    QListWidgetItem* deviceItem(const QString& deviceName) const;

    // Row 0, or the current row, becomes the selected device and is emitted
    // by sigItemClicked; nothing on an empty list.
    void selectFirstItem();
    void reselectCurrentItem();

signals:
    // A row was picked as the selected device.
    void sigItemClicked(QListWidgetItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Role 209 true on `item`, false on every other row.
    void markSelected(QListWidgetItem* item);
    void selectAndAnnounce(QListWidgetItem* item);
    // Looks the context menu and its actions up; null when the menu is missing.
    QMenu* findContextMenu();
    void showContextMenu(QListWidgetItem* item, const QPoint& globalPos);

    QPointer<QAction> m_connectAction;
    QPointer<QAction> m_disconnectAction;
    QPointer<QAction> m_showWarningsAction;
    QPointer<QAction> m_deleteAction;
};
