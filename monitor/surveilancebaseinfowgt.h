#pragma once

#include "frame/icontentwgt.h"

#include <array>

class QLabel;
class QLineEdit;

// The device information page (page kind 1): the identity and connection
// settings of the selected device, read-only, in ten rows of a label and a
// field. Opened with {"DeviceName": key}, it fills in only when that key is
// the selected device's; any other name leaves the page as it was. The
// values come from the selected row of the device list, the card's SNMP
// protocol and serial number from the device's profile (a device without a
// profile keeps the two texts of the previous opening).
//
// A serial device ("RTU", "ASCII") shows its port, baud rate and slave
// address, a card or TCP device ("HTTP", "TCP") its IP address, SNMP
// protocol and serial number; the TCP port row stays hidden; any other
// protocol keeps the rows of the previous opening. Nothing can be edited or
// saved: the frame's buttons only close the page. The fields show their
// texts from the start and are wide enough for the longest device names the
// program makes (both editions, both languages).
class SurveilanceBaseInfoWgt : public IContentWgt
{
    Q_OBJECT
public:
    enum Row {
        RowDeviceName,
        RowComPort,
        RowBaudRate,
        RowProtocol,
        RowAddress,
        RowTcpPort,
        RowIpAddress,
        RowSnmpProtocol,
        RowSerialNumber,
        RowNickname,
        RowCount
    };

    explicit SurveilanceBaseInfoWgt(QWidget* parent = nullptr);

    void OkBtnClicked() override {}
    void CancelBtnClicked() override {}
    void CloseBtnClicked() override {}
    void setDeviceJson(const QJsonObject& device) override;

    // Shows the rows of a card device (IP address, SNMP protocol, serial
    // number) and hides those of a serial one (port, baud rate, address), or
    // the reverse; the TCP port row is hidden either way.
    void setCardRowsVisible(bool card);

    QLabel* label(Row row) const { return m_labels.at(row); }
    QLineEdit* field(Row row) const { return m_fields.at(row); }

protected:
    bool event(QEvent* event) override;

private:
    void initForm();
    void retranslate();
    void setRowVisible(Row row, bool visible);
    // Sets a field's text, shown from its start.
    void showText(Row row, const QString& text);

    std::array<QLabel*, RowCount> m_labels{};
    std::array<QLineEdit*, RowCount> m_fields{};
};
