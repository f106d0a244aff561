#pragma once

#include "frame/icontentwgt.h"
#include "model/deviceidentity.h"

#include <QList>
#include <QPair>

class CardSearch;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The device creation page (page kind 0), built for the running edition.
//
// Serial edition (1): model (the templates of the device map), baud rate,
// framing, COM port (ComPortMap::availablePortNames, read again each time
// the page shows; a port still offered stays chosen), slave address and
// nickname; the TCP-port and IP rows exist but stay hidden. Card edition
// (2): IP address, the addresses found by a zeroconf search (choosing one
// fills the IP field), the model "SNMP(Auto)" and nickname. Any other
// edition builds no form and OK does nothing. Wheel turns over the combos
// change nothing.
//
// OK builds the creation record and the device key (CreateDeviceRules),
// asks the device list for the endpoints in use (sigGetUsedAddressInfo,
// answered before the emit returns) and refuses, with a "PROMPT" box and
// nothing stored or announced: a slave address outside 1-247, an IP address
// that is empty or not complete (the typed one wins over the chosen one), an
// endpoint in use ("设备地址重复" / "IP地址重复"), a model without template.
// Otherwise a copy of the model template is stored under the key, then
// sigCreateSurveyDevice and sigClickCreateDevice go out (forwarded to the
// bus). The entries stay for the next opening.
//
// The refresh button starts a card search (CardSearch) and stays disabled
// until the search reports, fails or is refused: "Warning" with the
// translated Bonjour text when the host's DNS-SD service does not answer,
// "Warning" / "Search IP Fail!" when no card reports within 5000 ms (the
// list is emptied then). A refresh during a search empties the list first.
// The search is stopped and joined when the page is destroyed or the
// application quits.
class CreateSurveyWgt : public IContentWgt
{
    Q_OBJECT
public:
    explicit CreateSurveyWgt(QWidget* parent = nullptr);
    ~CreateSurveyWgt() override;

    void OkBtnClicked() override;
    void CancelBtnClicked() override {}
    void CloseBtnClicked() override {}
    // Serial edition: with the selected device's key, the form takes its
    // connection settings. Any other object changes nothing.
    void setDeviceJson(const QJsonObject& device) override;

    int edition() const { return m_edition; }
    // The controls; null when the running edition's form lacks them.
    QComboBox* modelCombo() const { return m_modelCombo; }
    QComboBox* baudRateCombo() const { return m_baudCombo; }
    QComboBox* protocolCombo() const { return m_protocolCombo; }
    QComboBox* comPortCombo() const { return m_comCombo; }
    QLineEdit* addressEdit() const { return m_addressEdit; }
    QLineEdit* tcpPortEdit() const { return m_tcpPortEdit; }
    QLineEdit* ipEdit() const { return m_ipEdit; }
    QComboBox* foundAddressCombo() const { return m_foundCombo; }
    QPushButton* refreshButton() const { return m_refreshBtn; }
    QLineEdit* nicknameEdit() const { return m_nicknameEdit; }
    CardSearch* cardSearch() const { return m_search; }
    // The label of a row by its source text ("机型", "IP地址" ...), or null.
    QLabel* rowLabel(const char* sourceText) const;

    // The serial form's COM ports from the host and "comPorts.ini".
    void refreshComPorts();

signals:
    void sigCreateSurveyDevice(EXmlParser::DeviceBaseInfo& info);
    void sigClickCreateDevice();

public slots:
    void slotProtocalChange(const QString& framing);
    void slotRefreshIP();
    void SlotSnmpIpAddrInfo(const QString& address);
    void SlotTimer();
    void SlotWgtClose();
    void OnComboxIndexChanged(const QString& address);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void initForm();
    void initSerialForm();
    void initCardForm();
    void initConnections();
    void retranslate();
    QLabel* addRow(QGridLayout* grid, int row, const char* sourceText, QWidget* control);
    void setTcpRowsVisible(bool visible);
    QComboBox* newCombo();
    void searchUnavailable();
    void searchStopped();

    int m_edition = 0;
    QComboBox* m_modelCombo = nullptr;
    QComboBox* m_baudCombo = nullptr;
    QComboBox* m_protocolCombo = nullptr;
    QComboBox* m_comCombo = nullptr;
    QLineEdit* m_addressEdit = nullptr;
    QLineEdit* m_tcpPortEdit = nullptr;
    QLineEdit* m_serialIpEdit = nullptr;
    QLineEdit* m_ipEdit = nullptr;
    QComboBox* m_foundCombo = nullptr;
    QPushButton* m_refreshBtn = nullptr;
    QLineEdit* m_nicknameEdit = nullptr;
    // Each row's label with the source text it shows.
    QList<QPair<QLabel*, const char*>> m_labels;
    CardSearch* m_search = nullptr;
};
