#pragma once

#include "app/inifile.h"
#include "app/pagekinds.h"
#include "frame/frmframework.h"
#include "model/deviceidentity.h"
#include "monitor/backgroundpollround.h"
#include "monitor/devicelistrules.h"
#include "monitor/modeldetection.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class CardBackgroundPoller;
struct CardPollDevice;
class DeviceRememberer;
class PeriodAndRealTimeTaskMgr;
class QEvent;
class QListWidgetItem;
class QTimer;
class QToolButton;
class SurveillanceListWgt;

// The device list dock and the owner of the monitored devices' connections.
//
// Devices: one row of SurveillanceListWgt per monitored device, its record
// in the row's roles (model/devicelistrole.h). A device is listed only with
// a profile in the device map (the creation page stores a copy of its
// model's template first); a record without one is refused with a log line,
// and a key that is listed already stops the creation at once (the list
// shows "重复创建"), nothing changed. A new device is "CREATE", unlocked
// (UPS lock state "1") and the list's current row; its profile takes the
// record's texts and the program start time.
//
// Connections: the first connect of a device creates its poll scheduler
// (serial: once its port opened, with one setting read; card: with one
// device-list request), later connects reuse it. Only the polled device
// (role 218) runs its own poll timer: connecting a device, or selecting a
// connected one, stops the poll timer and the queued requests of every
// other device (a connect that fails stops nothing); a download such a
// device runs (history or SCode records, fault-wave or fault-debug blocks)
// is no poll and goes on to its end. Role 218 becomes true only when the
// connection succeeded; a port that fails to open ("串口连接失败",
// "UNCONN") or a Modbus TCP device (no link serves it) leaves it false.
// Disconnect and a time-out report stop
// the device's poll timer and keep its scheduler; a serial port is closed
// as soon as no connected device uses it. Delete stops the scheduler for
// good (it is released) and forgets the device: device map, lock map,
// alarms, the decoder's register memories, the serial link's failure count
// and its remembered group in "restartSetting.ini".
//
// Alarms: the decoders' sigAlarmInfo reports are kept per device; role 206
// of the device's row shows the main alarms followed by the unit alarms,
// but is written only while the device is "CONN".
//
// Background polling: only the polled device runs its own poll timer; the
// other connected devices are kept fresh in rounds.
// - Serial: after each poll tick of the polled device
//   (CMessageBus::sigOnceDevDataPoll, whether the tick queued reads or
//   found them all still waiting) and, while no tick comes, every 4000 ms
//   (from the first serial connect on, whether or not a device is polled),
//   the next one to five connected devices in list order get their model's
//   short read set on the periodic queue of their line, unless their last
//   set still waits there (monitor/backgroundpollround.h). The serial
//   link serves each line apart; on the polled device's line that device
//   and the others take turns, and the others share their turns out by
//   device, so these reads come at the rounds' pace where the line carries
//   them, whatever another line's speed, and the polled device keeps at
//   least every other request of its line however many devices share it.
//   The polled device and the selected device use up their turn and get
//   nothing. The first round that finds no connected device stops the
//   4000 ms rounds.
// - Card edition: every 1000 ms each connected card device ("HTTP") that
//   is not the polled one gets one background card job at a time
//   (link/cardbackgroundpoller.h); a card whose third job in a row fails
//   turns "TIMEOUT" as a link's time-out report does, its data emptied and
//   one "<device> 通信失败" shown.
// Quitting stops every poll timer and both kinds of round, and waits for
// the card jobs still running (each ends within about 100 ms).
//
// Remembering (surveilanceinfomgr_restart.cpp): every device created from
// the bus is remembered in "restartSetting.ini" by the field-data worker on
// a thread of its own, one record after the other, none dropped, each in
// one change of the file; a record the file does not take is told in a
// box naming the file and why (the device works on in this run), once per
// device: not again for the device created anew under its detected model
// (the record the user created it with was refused and told). The
// thread runs until the quit. At construction the remembered groups are
// walked once: unmarked device groups are removed, marked ones of the
// running edition that pass their checks (monitor/restartrules.h) are
// created again from their model's template, connected and selected in
// turn (the last one ends polled); a group that fails is skipped with a log
// line and kept.
//
// Model detection (surveilanceinfomgr_models.cpp): a device created as
// "Auto" or a card whose reported model is not the model of its key is
// re-created under the reported model (monitor/modeldetection.h): the row
// keeps its place, selection and polling and takes the new key; the
// profile is rebuilt from the model's template with the device's own
// connection fields and nickname; the device is connected again under the
// new key; the old key is forgotten (device map, lock map, alarms,
// scheduler, queued requests of both links, decoder memories) and the new
// key is remembered. A reported model without template, or a new key that
// is listed already, changes nothing (one log line). A serial model code
// naming no model makes the device "UNCONN", stops its polling, empties its
// data and asks the operator to choose the model.
//
// The actions act on the list's current row and do nothing without one.
// The bus queries (used endpoints, device keys, row by key) are answered
// before their emit returns. GUI thread only; every connection is direct.
class SurveilanceInfoMgr : public QWidget
{
    Q_OBJECT
public:
    explicit SurveilanceInfoMgr(QWidget* parent = nullptr);
    ~SurveilanceInfoMgr() override;

    SurveillanceListWgt* deviceList() const { return m_deviceList; }
    QToolButton* titleButton() const { return m_titleBtn; }
    // The key of the device last selected through the list (empty at start
    // and after that device was deleted).
    QString selectedDeviceName() const { return m_selectedName; }

    // Creation steps without the remembering: lists the device in state
    // "CREATE" as the list's and the program's current row; the result is
    // the new row, or null when the record was refused (no profile stored
    // under its key, or a key that is listed already).
    QListWidgetItem* addDevice(const EXmlParser::DeviceBaseInfo& info);
    // The first row of the device, or null.
    QListWidgetItem* deviceItem(const QString& deviceName) const;

    // Makes the row the selected device; a connected one becomes the polled
    // device. The handler of the list's sigItemClicked.
    void selectDevice(QListWidgetItem* item);
    // Connects the row's device by its protocol and makes it the polled
    // device. False when nothing was connected.
    bool connectDevice(QListWidgetItem* item);
    // Connects the last row of the key by its protocol, without stopping
    // other devices and without touching role 218 (a device re-created under
    // a new key). False when nothing was connected.
    bool connectDeviceByName(const QString& deviceName);
    // Stops polling the row's device, drops its queued requests and alarms
    // and closes its port when no other connected device uses it.
    void disconnectDevice(QListWidgetItem* item);
    // Removes the row's device (see the class comment); row 0 becomes the
    // selected device, or, when it was the last row, the flow chart is
    // cleared and no device is selected.
    void deleteDevice(QListWidgetItem* item);

    // The serial background rounds, their 4000 ms timer and the card rounds.
    const BackgroundPollRound& pollRound() const { return m_pollRound; }
    const QTimer* roundTimer() const { return m_roundTimer; }
    CardBackgroundPoller* cardPoller() const { return m_cardPoller; }
    // The card devices of the list as the card rounds see them, in row order.
    QList<CardPollDevice> cardDevices() const;

    bool isDeviceConnected(const QString& deviceName) const;
    // Sets `out` to the device's poll scheduler; leaves it alone when the
    // device has none.
    void getDevicePollTaskMgr(const QString& deviceName, PeriodAndRealTimeTaskMgr*& out) const;

public slots:
    // A record of the creation page (CMessageBus::sigCreateSurveyDevice);
    // its start time is set to the program's. A listed device is remembered.
    void slotCreateSurveyDevice(EXmlParser::DeviceBaseInfo& info);
    // The creation page is done: the current row becomes the selected device.
    void slotClickCreateDevice();
    // The frame actions, on the list's current row.
    void slotConnSurveyDevice();
    void slotDisConnSurveyDevice();
    void slotDeleteDevice();
    // A "PROMPT" box with the current row's alarm texts, one a line;
    // nothing when it has none.
    void slotShowDeviceWarnningInfo();
    // The link reports that the device stopped answering: "TIMEOUT", its
    // poll timer stopped, its port closed when no connected device uses it.
    // Nothing while the list has no current row.
    void slotSurveyDeviceTimeout(QString deviceName);
    // The link reports that the device's port failed.
    void slotStopDevicePollTaskByName(QString deviceName);
    // A decoder's alarm report (CMessageBus::sigAlarmInfo).
    void slotGetDeviceWarnningInfo(QString deviceName, QStringList alarms, QString kind);
    // Bus queries: the endpoints and the keys of every row, in row order;
    // the first row of a key, else null.
    void slotGetUsedAddressInfo(QStringList& endpoints);
    void slotGetDevNameInfo(QStringList& names);
    void slotGetDevItemByName(QString deviceName, QListWidgetItem*& item);
    // The program quits: no poll timer and no round runs any more, the
    // card jobs are dropped or waited for, the remembering worker has
    // written every record and its thread is joined.
    void slotqAppquit();

    // A tick of the polled device (queued or dropped): the round timer
    // starts again with 4000 ms, then one round.
    void slotQueryCurrentDevInfo();
    // One serial round (see the class comment); the round timer runs it.
    void slotPollDevInfo();

    // ---- model detection and remembering
    // Live data of a device (CMessageBus::sigVisualDataParser): the model
    // code of an "Auto" device.
    void slotDevAutoType(QString deviceName, QVector<quint16>& words);
    // A card's model code (sigSNMPSeriesNumberParser) and protocol kind
    // (sigSNMPUseProtoValParser).
    void slotGetSeriesNumber(QString deviceName, int code);
    void slotGetSNMPUseProto(QString deviceName, int proto);
    // Creation without remembering (the restart).
    void slotResConnCreateSurveyDevice(EXmlParser::DeviceBaseInfo& info);

public:
    // Re-creates the listed device under the model (see the class comment).
    void recreateDevice(const QString& oldName, const QString& model);
    const ModelDetection::ModelCodeTable& modelTables() const { return m_modelTables; }
    // The remembering worker's owner; null until the first record.
    DeviceRememberer* rememberer() const { return m_rememberer; }
    // The alarm texts kept per device.
    const DeviceListRules::DeviceAlarms& alarms() const { return m_alarms; }

signals:
    // Forwarded to the bus signals of the same names.
    void sigDeviceConnSucc(QString deviceName);
    void sigCreateDeviceName(QString deviceName);
    void sigWgtOkBtnEnable(QString deviceName, FRAMELESSWGTTYPE kind);
    void sigFlowChartClearScene();

protected:
    bool event(QEvent* event) override;

private:
    void initDockUi();
    void initConnections();

    // Stops the poll timer and the queued polls of every polled row but
    // `keep`; their running downloads go on.
    void stopPolledDevices(QListWidgetItem* keep);
    // Starts the 4000 ms rounds unless they run.
    void startRounds();
    // One round over the connected devices; false when it found none.
    bool runRound();
    // Connects by role 202; false for a protocol without link.
    bool connectByProtocol(QListWidgetItem* item);
    bool connectSerialDevice(QListWidgetItem* item, const QString& name, const QString& protocol);
    bool connectCardDevice(QListWidgetItem* item, const QString& name);
    bool connectTcpDevice(QListWidgetItem* item, const QString& name);
    // Whether a connected row other than `except` uses the serial port.
    bool portUsedByOthers(const QString& portName, const QListWidgetItem* except) const;
    // Closes the port when no connected row uses it any more.
    void closePortIfUnused(const QString& portName);
    // Takes the scheduler out of the map, stops it and releases it.
    void dropScheduler(const QString& deviceName);
    // Forgets the device everywhere but in the list.
    void removeDeviceData(const QString& deviceName);
    // Role 206 of the device's first row from the stored alarms, while it is "CONN".
    void setAlarmRole(const QString& deviceName);

    // ---- model detection and remembering
    void initModelDetection();
    // A serial model code without model.
    void refuseUnknownModel(const QString& deviceName);
    // The device remembered in "restartSetting.ini" by the worker; a device
    // created again under its detected model names its earlier name.
    void startResWorker(const EXmlParser::DeviceBaseInfo& record, const QString& earlierName = QString());
    // A record the file did not take: told once per device.
    void slotDeviceNotRemembered(const QString& device, const IniFile::Refusal& refusal);
    void stopResWorker();
    // The remembered devices of the edition created and connected again.
    void restartReconnect(int edition);
    void restoreDevices(const QList<EXmlParser::DeviceBaseInfo>& records);

    SurveillanceListWgt* m_deviceList = nullptr;
    QMap<QString, PeriodAndRealTimeTaskMgr*> m_pollTaskMgrs;
    CFrmHelper m_frmHelper;
    DeviceListRules::DeviceAlarms m_alarms;
    QToolButton* m_titleBtn = nullptr;
    QString m_selectedName;
    BackgroundPollRound m_pollRound;
    QTimer* m_roundTimer = nullptr;
    CardBackgroundPoller* m_cardPoller = nullptr;
    // model detection and remembering
    ModelDetection::ModelCodeTable m_modelTables;
    DeviceRememberer* m_rememberer = nullptr;
    // Devices whose record the file did not take, as told; and devices
    // created again from one of those, whose refusal is not told again.
    QSet<QString> m_unremembered;
    QSet<QString> m_quietRefusals;
};
