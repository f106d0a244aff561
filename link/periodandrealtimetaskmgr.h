#pragma once

#include "link/imodbustaskmgr.h"
#include "model/writereginfo.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class IModbusConnMode;
class QTimer;

// The poll scheduler of one monitored device. The device list creates one
// per device on its first connection and runs the poll timer of the polled
// device only.
//
// Each tick of the poll timer queues the reads that keep the device's pages
// current on the periodic queue of the device's link, but only while few
// of them wait there (at most 20 of the device's own on the serial link,
// at most 10 on the card link, which does not keep devices apart); the
// first tick after the timer starts also queues the model's setting reads
// (real-time). A tick whose reads changed (another module) first drops the
// device's own periodic requests still waiting. A serial tick leaves out
// a read that still waits on the link from an earlier tick (same code,
// registers and module): on a line too slow for the whole set each read is
// asked again as soon as it was taken, so an answer is never older than
// one pass over the set, however long the line takes. Its first read (the
// live values, or the shown module's first block) goes before the device's
// reads still waiting when none of them has waited more than
// kLeadBacklogTicks ticks (IModbusConnMode::addLeadingTask): a line that
// carries the set but now and then falls behind still brings the watched
// values at every tick; an older backlog keeps its place. The request
// operations queue what a page or the device list asks for on the
// real-time queue. A serial tick that finds more than 20 of its device's
// periodic requests waiting, or all of its reads still waiting, queues
// nothing; such dropped ticks are counted, and a "--->" line with the
// count is logged at most once a minute. A serial tick that queued reads
// emits sigOnceVisualDataPoll, a dropped one sigPollTickDropped; both
// reach the bus as CMessageBus::sigOnceDevDataPoll, after which the device
// list runs a background round. The link is told when the serial poll
// timer starts and when a running one stops (or goes with its scheduler):
// IModbusConnMode::setDevicePolling. The device whose timer started last
// of those running is the link's polled device, whatever order timers
// start and stop in: on its line its reads take every other turn.
//
// The background rounds of the device list add the short read sets of the
// other connected devices to the same periodic queues: a device's turn
// queues its set unless its last set still waits (the turn is then
// skipped, so sets never pile up). The serial link shares the other
// devices' periodic requests out by device, so a set waits for at most
// about one request of each other device of its line and one of the
// polled device per request before it.
//
// A device reached over the network card gets card requests only, a device
// on a serial line Modbus requests only: a request of the other kind is
// dropped (it would put a card request on a serial line, or a Modbus frame
// into a card post). A device whose protocol has no link (Modbus TCP) gets
// nothing at all. GUI thread only.
class PeriodAndRealTimeTaskMgr : public QObject
{
    Q_OBJECT
public:
    // Periodic requests that may wait on the link for a tick to queue more.
    static constexpr int kSerialQueueLimit = 20;
    static constexpr int kCardQueueLimit = 10;
    // A poll interval that is not positive would fire on every idle turn of
    // the event loop; this one is used instead.
    static constexpr int kFallbackInterval = 1000;
    // Least time between two log lines about dropped ticks.
    static constexpr int kDropLogIntervalMs = 60000;
    // Ticks a read may have waited for the tick's first read to go before it.
    static constexpr int kLeadBacklogTicks = 2;

    explicit PeriodAndRealTimeTaskMgr(QObject* parent = nullptr);
    ~PeriodAndRealTimeTaskMgr() override;

    // A device on a serial line (protocol id 0 ASCII, 1 RTU). Its port is
    // the one the serial-port registry holds for it. A second set-up
    // replaces (and deletes) the earlier request builder.
    void setSerialDevice(const int protocolId, const QString slaveAddress, const QString baudRate,
                         const QString deviceName);
    // A device reached through its network card (protocol id 3).
    void setSnmpDevice(const int protocolId, const QString hostAddress, const QString deviceName);

    // Starts the poll timer of the running edition (serial edition: the
    // serial interval, card edition: the card interval); the next tick is a
    // first tick. Another edition starts nothing.
    void StartPollTimer();
    void StopPollTimer();

    // The module whose data the ticks read (0: the main read set).
    void setModuleIndex(int module);
    // The calibration page's module choice; overviewPage and shownModule are
    // the overview's current page and the module the module-data page shows.
    void setVertifyModule(int module, int overviewPage, int shownModule);

    // ---- Modbus requests (real-time queue)
    void getFaultWaveData(int firstRegister, const QString& tag); // 105 / n / 100
    void getFaultMark(int firstRegister, const QString& tag);     // 105 / n / 5
    void getFaultDebug(int firstRegister);                        // 108 / n / 100
    void clearFaultLine();                                        // 104 / 352 / 1, 34
    void historyRecordDownload(int record);                       // 102 / n / 5
    void scodeRecordDownload(int record);                         // 106 / n / 36
    void getSettingValues1000K();                                 // 60-1200 kVA modular
    void getSettingValuesKVD();                                   // KVD, KPD
    void getSettingValuesKVC11();                                 // 1-3 kVA
    void getSettingValues();                                      // every other model
    void getTriggerControlValues();                               // 101 / 361 / 8
    void getSysConfigValues();                                    // 101 / 321 / 9
    void writeSettingValues(const EXmlParser::WriteReginfo& write); // 16
    void readSetting301();                                        // 101 / 301 / 1
    void sendRemoteCommand(int registerIndex, int value);         // 104
    void writeSingleRegister(int registerIndex, int value);       // 6
    void getUpsLockInfo();                                        // 101 / 389 / 2
    void writeOneRegister(int registerIndex, quint16 value);      // 16, one register

    // ---- card requests (real-time queue)
    void getSnmpDeviceMgt();
    void snmpSettingUps(const QMap<QString, QString>& idToValue);
    void getSnmpSettingValues();
    void getSnmpHomeIndex();
    void snmpHistoryRecordDownload(const QString& from, const QString& to);
    void snmpLogSkipPageInfoDownload(int page, const QString& from, const QString& to);
    void snmpCurrentAlarmsDownload();
    void snmpHistoryAlarmsDownload(const QString& from, const QString& to, const QStringList& levels);
    void snmpHistoryAlarmSkipPageInfoDownload(int page);
    void snmpDownloadHistAlarmsFiles(const QString& from, const QString& to, const QStringList& levels);
    void snmpDownloadHistoryFiles(const QString& from, const QString& to);

    // A background turn: the short read set on the periodic queue, unless
    // the device's last set still waits there.
    void pollDeviceInfo();
    // Serial ticks that reached the link, and those of them that found the
    // periodic queue full and queued nothing.
    int serialTicks() const { return m_serialTicks; }
    int droppedTicks() const { return m_droppedTicks; }
    // Background turns skipped because the last set still waited.
    int turnsSkipped() const { return m_turnsSkipped; }

    int protocolId() const { return m_protocolId; }
    QString deviceName() const { return m_deviceName; }
    bool isCardDevice() const;
    int moduleIndex() const { return m_moduleIndex; }
    bool pageChanged() const { return m_pageChanged; }
    bool pollModuleSelected() const { return m_pollModuleSelected; }
    int cardTickCounter() const { return m_cardTickCounter; }
    bool isPolling() const;
    const IModbusTaskMgr* taskBuilder() const { return m_taskBuilder; }

signals:
    // Once per serial tick that queued its reads.
    void sigOnceVisualDataPoll();
    // Once per serial tick that queued nothing: its line is too full.
    void sigPollTickDropped();

public slots:
    void slotVisualDataTimeOut(); // serial tick
    void slotSnmpDataTimeOut();   // card tick

protected:
    // The link of the device's protocol; none for Modbus TCP.
    virtual IModbusConnMode* link() const;

private:
    // The link for a request of the given kind, or none when the device has
    // no builder, no link, or is not a device of that kind.
    IModbusConnMode* modbusLink() const;
    IModbusConnMode* cardLink() const;
    void createTaskBuilder();
    // Queues what the builder gave; a refused request is left out.
    static void push(IModbusConnMode* link, const IModbusTaskMgr::Task& task, bool periodic);
    void pushSettingReads(IModbusConnMode* link, int secondFirst, int secondCount, int thirdFirst, int thirdCount);
    QString model() const;
    // The periodic reads of a serial tick and of a background turn.
    QList<IModbusTaskMgr::Task> tickReads() const;
    QList<IModbusTaskMgr::Task> backgroundReads() const;
    // A tick that queues nothing: counted, logged at most once a minute,
    // announced (sigPollTickDropped).
    void dropTick(int waiting);
    // Tells the link told of the running poll timer that it stopped.
    void tellPollStopped();
    // What a read asks, to tell when it was queued ("code/first/count/module").
    static QString readKey(const ModbusProtocal::ModbTaskStruct& task);

    QTimer* m_serialPollTimer = nullptr;
    QTimer* m_cardPollTimer = nullptr;
    int m_protocolId = -1;
    IModbusTaskMgr* m_taskBuilder = nullptr;
    int m_moduleIndex = 0;
    QString m_deviceName;
    QString m_startupKey;
    bool m_pageChanged = false;
    bool m_pollModuleSelected = false;
    int m_cardTickCounter = 0;
    int m_serialTicks = 0;
    int m_droppedTicks = 0;
    int m_turnsSkipped = 0;
    QElapsedTimer m_dropLogClock;
    QPointer<IModbusConnMode> m_pollingTold; // the link told that the poll timer runs
    // read (readKey) -> the serial tick that queued it last, or first found
    // it waiting; since the poll timer started
    QHash<QString, int> m_queuedAtTick;
};
