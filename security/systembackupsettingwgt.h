#pragma once

#include "app/inifile.h"

#include <QString>
#include <QWidget>

class FieldDataJob;
class QCheckBox;
class QDockWidget;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// The sub-page "其他设置" with the field-data backup and the host options:
//
// - "数据保存" saves the field-data workbook of the device selected in the
//   device list into a folder the operator picks; "数据恢复" loads a
//   workbook the operator picks into that device's data. Both need a
//   selected device ("创建设备" otherwise) and run as a job of the given
//   FieldDataJob, which outlives this sub-page, shows the result box and
//   runs one job at a time: both "执行" buttons are disabled while a job
//   runs. A cancelled dialog does nothing.
// - "自启" starts the program with the desktop session (the autostart entry
//   and RES/RESEN); "自连" marks the device selected at the moment of the
//   click for reconnection at start (RESCONNEN of its group with the
//   device's connection record, in one change, which also drops other
//   remembered devices on the same endpoint). "自连" is disabled while no
//   device is selected, and shows ticked only where the next start
//   reconnects the device (marked, with a usable record). A click whose option cannot be
//   stored (the entry or restartSetting.ini cannot be written) changes
//   nothing: the box is set back at once, and once the click is through
//   the user is told which file and why; every later click is taken the
//   same way, whether the file can be written by then or not.
// - The check boxes show the stored options when the sub-page is built;
//   loading them writes nothing, except that a stored "自启" makes sure the
//   autostart entry exists.
// - In the network-card edition only the two check boxes show, in a box
//   no taller than their row.
// GUI thread only.
class SystemBackUpSettingWgt : public QWidget
{
    Q_OBJECT
public:
    // Without a job the sub-page runs its jobs on one of its own.
    explicit SystemBackUpSettingWgt(QWidget* parent = nullptr, FieldDataJob* job = nullptr);

    QTableWidget* table() const { return m_table; }
    QPushButton* saveButton() const { return m_saveBtn; }
    QPushButton* restoreButton() const { return m_recoverBtn; }
    QCheckBox* autoStartBox() const { return m_autoStartBox; }
    QCheckBox* reconnectBox() const { return m_reconnectBox; }
    FieldDataJob* job() const { return m_job; }

public slots:
    void slotSaveBtn();
    void slotrecoverBtn();

protected:
    bool event(QEvent* event) override;

private:
    void buildTable();
    void loadCheckBoxes();
    void retranslate();
    void slotAutoStartClicked(bool checked);
    void slotReconnectClicked(bool checked);
    // Sets the box back after a click whose option was not stored, then
    // tells the user why.
    void refuseClick(QCheckBox* box, const IniFile::Refusal& refusal);
    void slotJobBusy(bool busy);
    // The selected device's name; "" (after "创建设备") without one.
    QString deviceForJob();

    QTableWidget* m_table = nullptr;
    QDockWidget* m_dock = nullptr;
    QWidget* m_content = nullptr;
    QTableWidgetItem* m_saveItem = nullptr;
    QTableWidgetItem* m_recoverItem = nullptr;
    QPushButton* m_saveBtn = nullptr;
    QPushButton* m_recoverBtn = nullptr;
    FieldDataJob* m_job = nullptr;
    QCheckBox* m_autoStartBox = nullptr;
    QCheckBox* m_reconnectBox = nullptr;
};
