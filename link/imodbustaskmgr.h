#pragma once

#include "link/modbusprotocal.h"
#include "model/writereginfo.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The request builder of one device: remembers how the device is reached
// and fills one request record per kind of request.
//
// A request is refused (no record, one log line) when the slave address is
// not 1 to 247 (0 would broadcast to every device on the line), when a
// register, count or written value does not fit in 16 bits, or when a
// register write is malformed. Callers queue only what they get back.
//
// A block or record request (102, 105, 106, 108) carries the ticket of its
// device's download of that kind at the moment it is built
// (decode/downloadflags.h), so its reply counts for that download only.
//
// The network-card requests (form posts to the card, link/cardrequest.h)
// carry the device name, the request kind, the form fields, the URL and,
// for some kinds, the login token the card gave last; they are refused when
// the host is not an IP address literal or a plain host name, and when a
// value the defaults file must give (login, cipher key) is missing.
class IModbusTaskMgr : public QObject
{
    Q_OBJECT
public:
    using Task = std::optional<ModbusProtocal::ModbTaskStruct>;

    explicit IModbusTaskMgr(QObject* parent = nullptr);

    void setProtocolId(const int protocolId);
    void setDeviceName(const QString& deviceName);
    void setSlaveAddress(const QString& slaveAddress);
    void setHostAddress(const QString& hostAddress);
    void setBaudRate(const QString& baudRate);
    void setSerialPort(ExtendSerialPort* port);

    int protocolId() const { return m_protocolId; }
    QString slaveAddressText() const { return m_slaveAddressText; }
    QString baudRateText() const { return m_baudRateText; }
    QString deviceName() const { return m_deviceName; }
    QString hostAddress() const { return m_hostAddress; }
    ExtendSerialPort* serialPort() const { return m_serialPort; }

    // Fills the device's fields and the request's code, first register and
    // count into `out`; codes 105 and 108 always go as ASCII (protocol id 0).
    // For code 16 the values become the payload, two bytes each, high byte
    // first. False, `out` untouched, when the request is refused.
    [[nodiscard]] bool fillModbusTask(ModbusProtocal::ModbTaskStruct& out, int firstRegister, int count,
                                      const int funcCode, const QStringList& values = {}) const;
    // The same for a module read: keeps the device's framing and sets the module.
    [[nodiscard]] bool fillModuleTask(ModbusProtocal::ModbTaskStruct& out, int firstRegister, int count, int module,
                                      const int funcCode) const;

    // Reads of the poll ticks.
    [[nodiscard]] Task createLiveDataTask() const;       // 3 / 1 / 80
    [[nodiscard]] Task createAlarmBitsTask() const;      // 66 / 0 / 81
    [[nodiscard]] Task createUnitStatus3071Task() const; // 4 / 3071 / 120
    [[nodiscard]] Task createMainStatusTask() const;     // 4 / 81 / 40
    [[nodiscard]] Task createUnitStatusTask() const;     // 4 / 121 / 120
    [[nodiscard]] Task createModuleBlock1Task(int module) const; // 109 / 2000 / 73
    [[nodiscard]] Task createModuleBlock2Task(int module) const; // 109 / 2073 / 80

    // Fault waves, fault-debug data, history and SCode records.
    [[nodiscard]] Task createFaultWaveTask(int firstRegister, const QString& tag) const; // 105 / n / 100
    [[nodiscard]] Task createFaultMarkTask(int firstRegister, const QString& tag) const; // 105 / n / 5
    [[nodiscard]] Task createFaultDebugTask(int firstRegister) const;                    // 108 / n / 100
    [[nodiscard]] Task createClearFaultWaveTask() const;                                 // 104 / 352 / 1, 34
    [[nodiscard]] Task createHistoryRecordTask(int record) const;                        // 102 / n / 5
    [[nodiscard]] Task createScodeRecordTask(int record) const;                          // 106 / n / 36

    // Setting-block reads (code 101).
    [[nodiscard]] Task createSetting301Task() const;       // 301 / 35
    [[nodiscard]] Task createSetting301SingleTask() const; // 301 / 1
    [[nodiscard]] Task createSysConfigTask() const;        // 321 / 9
    [[nodiscard]] Task createSetting361Task() const;       // 361 / 30
    [[nodiscard]] Task createTriggerTask() const;          // 361 / 8
    [[nodiscard]] Task createSetting369Task() const;       // 369 / 22
    [[nodiscard]] Task createSetting401Task() const;       // 401 / 50
    [[nodiscard]] Task createSetting421x60Task() const;    // 421 / 60
    [[nodiscard]] Task createSetting421x71Task() const;    // 421 / 71
    [[nodiscard]] Task createSetting421x80Task() const;    // 421 / 80
    [[nodiscard]] Task createSettingReadTask(int firstRegister, quint16 count) const;

    // Writes.
    [[nodiscard]] Task createWriteRegistersTask(const EXmlParser::WriteReginfo& write) const; // 16
    [[nodiscard]] Task createWriteOneTask(int registerIndex, quint16 value) const;             // 16, one register
    [[nodiscard]] Task createWriteSingleTask(int registerIndex, int value) const;              // 6
    [[nodiscard]] Task createCommandTask(int registerIndex, int value) const;                  // 104

    // ---- network card requests. `from` and `to` are local date-times
    // ("yyyy-MM-dd HH:mm:ss"); both are sent only when neither is empty.
    using CardFields = QMap<QString, QString>;
    [[nodiscard]] Task createDeviceMgtTask() const;                                    // 1
    [[nodiscard]] Task createDataIndexTask(const QString& from, const QString& to) const; // 2, first page
    [[nodiscard]] Task createDataIndexPageTask(int page, const QString& from, const QString& to) const; // 2
    [[nodiscard]] Task createCurAlarmTask() const;                                     // 3
    [[nodiscard]] Task createUpsStatusTask() const;                                    // 4
    [[nodiscard]] Task createUpsParaTask() const;                                      // 5, six groups
    [[nodiscard]] Task createUpsSinglePhaseParaTask() const;                           // 5, single-phase card
    [[nodiscard]] Task createUpsThreePhaseParaTask() const;                            // 5, three-phase card
    [[nodiscard]] Task createUpsEditTask(const CardFields& idToValue) const;           // 6
    [[nodiscard]] Task createHomeIndexTask() const;                                    // 7, ids 10000-10148
    [[nodiscard]] Task createHomeIndexShortTask() const;                               // 7, ids 10000-10116
    [[nodiscard]] Task createUpsIndexTask(const CardFields& extra) const;              // 7
    [[nodiscard]] Task createSettingIndexTask() const;                                 // 8, ids 20000-20087
    [[nodiscard]] Task createCardKindTask(const CardFields& extra) const;              // 8
    [[nodiscard]] Task createDataDownloadTask(const QString& from, const QString& to) const; // 9
    [[nodiscard]] Task createUpsModuleTask(const int& module) const;                   // 10
    [[nodiscard]] Task createAboutTask() const;                                        // 11
    [[nodiscard]] Task createLoginTask() const;                                        // 13
    [[nodiscard]] Task createHomeSinglePhaseTask() const;                              // 14
    [[nodiscard]] Task createHomeThreePhaseTask() const;                               // 15
    [[nodiscard]] Task createCurAlarmPollTask() const;                                 // 16
    [[nodiscard]] Task createHisAlarmDownloadTask(const QString& from, const QString& to,
                                                  const QStringList& levels) const;    // 17
    [[nodiscard]] Task createHisAlarmTask(const QString& from, const QString& to,
                                          const QStringList& levels) const;            // 18, first page
    [[nodiscard]] Task createHisAlarmPageTask(int page) const;                         // 18

    // The settings edit document: {"id": [...], "sn": card id, "val": [...]}
    // in the indented layout, ids in ascending order; without "sn" when
    // `cardId` is not given.
    static QString settingsEditDocument(const CardFields& idToValue, const std::optional<QString>& cardId);
    // The login password: the lower-case MD5 digest of the login text of the
    // defaults file; empty when the file has none.
    static QString loginDigest();

private:
    // What a card request may take from the device's profile; nothing when
    // the device map lacks the device.
    struct CardProfile {
        QString token;
        QString cardId;
        QString pageInfo;
    };
    std::optional<CardProfile> cardProfile() const;
    // A card request of `kind` to `path` with the fields; the token of the
    // profile when `withToken`. Refused when the host is not accepted.
    Task cardTask(int kind, const QString& path, const CardFields& fields, bool withToken) const;
    Task indexListTask(int kind, int base, int count) const;

    Task build(int funcCode, int firstRegister, int count, const QStringList& values = {}) const;
    Task buildWithValue(int funcCode, int registerIndex, int value) const;
    Task buildModule(int firstRegister, int count, int module) const;
    bool fillDevice(ModbusProtocal::ModbTaskStruct& out, int firstRegister, int count, int funcCode) const;
    void refuse(const QString& why) const;

    int m_protocolId = ModbusProtocal::ProtocolAscii;
    QString m_slaveAddressText;
    QString m_baudRateText;
    QString m_deviceName;
    QString m_hostAddress;
    ExtendSerialPort* m_serialPort = nullptr;
};
