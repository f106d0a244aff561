#pragma once

#include "frame/icontentwgt.h"
#include "app/messagebus.h"
#include "model/deviceprofile.h"

#include <QList>
#include <QMap>
#include <QString>

class QComboBox;
class QTableWidget;

// The remote-command page, page kind 10: one row per command group of the
// device's command description (name, module chooser or chosen command,
// command box, "执行"). Every opening rebuilds the rows from the profile of
// the device it is opened for.
//
// "执行" sends the command at the command box's current index of the row's
// own group: in the serial edition a function-code-104 write
// (sigSendCommandContorl), in the card edition the card's settings edit
// (sigSNMPSendCommandContorl -> bus sigSNMPSettingUps). A module command
// carries the chosen module (127: all modules) in its high byte. Nothing is
// sent unless the UPS write gate passes for the page's device (which must
// still be the selected one) and the command's register and value are
// numbers; a refused command leaves one log line.
//
// While the page shows, bit 15 of register 117 of its device (serial
// edition) preselects the first row's command: set item 0, clear item 1,
// only when the bit changed since the last one the page acted on. Wheel
// turns over the page's combo boxes change nothing. GUI thread only.
class RemoteControlWgt : public IContentWgt
{
    Q_OBJECT
public:
    explicit RemoteControlWgt(QWidget* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

    void OkBtnClicked() override {}
    void CancelBtnClicked() override {}
    void CloseBtnClicked() override {}
    void setDeviceJson(const QJsonObject& device) override;

    // What the page shows, for its tests.
    QString deviceName() const { return m_deviceName; }
    QTableWidget* commandTable() const { return m_commandTable; }
    QList<QComboBox*> commandBoxes() const { return m_commandBoxes; }
    int connMode() const { return m_connMode; }

signals:
    void sigSendCommandContorl(QString device, int reg, uint16 value);
    void sigSNMPSendCommandContorl(QString device, QMap<QString, QString> values);

public slots:
    void slotCurTextChange(const QString& text);
    void slotExecBtn();
    void slotGetSysOperate(const QString& device, const QString& value);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildRow(int row, const EXmlParser::CommandGroup& group, const EXmlParser::DeviceProfile& profile);
    void execute(int row, const QString& device);

    QTableWidget* m_commandTable = nullptr;
    QList<QComboBox*> m_commandBoxes;
    CMessageBus* m_bus = nullptr;
    QList<EXmlParser::CommandGroup> m_commandGroups;
    QString m_deviceName;
    bool m_pageShown = false;
    int m_lastOperateBit = 3;
    int m_connMode = 1;
};
