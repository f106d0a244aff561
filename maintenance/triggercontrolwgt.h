#pragma once

#include "frame/icontentwgt.h"
#include "app/pagekinds.h"

#include <QString>

class ExtendCheckBoxDelegate;
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// The maintenance trigger page, page kind 18: one row per trigger item of
// the device's setting description, its register's sixteen bits as check
// cells "Bit0" to "Bit15". Every opening rebuilds the rows for the device
// it is opened for and shows the values that device's profile holds.
//
// The page acts only on its own device: trigger values decoded for another
// device change no row. Values of its device refresh the bits, enable the
// restore button and the frame's OK and Cancel. A click toggles a bit and
// composes the row's new value; the restore button sets every row to its
// device's description default. OK writes, one register each, the rows
// whose composed value is set and differs from the value read, provided the
// UPS write gate passes for the page's device (still the selected one):
// "2" shows "UPS解锁", any other state sends nothing. GUI thread only.
class TriggerControlWgt : public IContentWgt
{
    Q_OBJECT
public:
    explicit TriggerControlWgt(QWidget* parent = nullptr);
    ~TriggerControlWgt() override;

    void OkBtnClicked() override;
    void CancelBtnClicked() override {}
    void CloseBtnClicked() override {}
    void setDeviceJson(const QJsonObject& device) override;

    void updateBitCells(const QString& device);

    // What the page shows, for its tests.
    QString deviceName() const { return m_deviceName; }
    QTableWidget* bitTable() const { return m_table; }
    QPushButton* restoreButton() const { return m_restoreBtn; }
    QLabel* promptLabel() const { return m_promptLabel; }

signals:
    void sigSendtriggerControl(QString device, QString reg, QString value);
    void sigWgtOkBtnEnable(QString device, FRAMELESSWGTTYPE kind);
    void sigWgtCancleBtnEnable(QString device, FRAMELESSWGTTYPE kind);

public slots:
    void slotTriggerControlDataParser(const QString& device);
    void slotRollBackData();
    void slotItemClicked(QTableWidgetItem* cell);

protected:
    bool event(QEvent* event) override;

private:
    void setRowBits(int row, const QString& value);

    QPushButton* m_restoreBtn = nullptr;
    QTableWidget* m_table = nullptr;
    ExtendCheckBoxDelegate* m_delegate = nullptr;
    QLabel* m_promptLabel = nullptr;
    QString m_deviceName;
};
