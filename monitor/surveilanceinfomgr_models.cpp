// The device list manager: model detection and re-creation under the
// reported model (see the class comment and monitor/modeldetection.h).

#include "monitor/surveilanceinfomgr.h"

#include "app/appcontext.h"
#include "app/devicepolling.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "app/prompt.h"
#include "app/textdictionary.h"
#include "decode/modbusdataparser.h"
#include "link/imodbusconnmode.h"
#include "link/modbusprotocal.h"
#include "link/periodandrealtimetaskmgr.h"
#include "model/devicelistrole.h"
#include "model/modelnames.h"
#include "monitor/overviewwgt.h"
#include "monitor/surveillancelistwgt.h"

#include <QDebug>

using namespace ModelDetection;

// Fills the model code tables, then connects the three bus reports that can reveal a device's
// model; without a message bus only the tables are set and no detection runs.
void SurveilanceInfoMgr::initModelDetection()
{
    m_modelTables = initModelTables();
    if (CMessageBus* bus = AppContext::instance().messageBus()) {
        connect(bus, &CMessageBus::sigVisualDataParser, this, &SurveilanceInfoMgr::slotDevAutoType);
        connect(bus, &CMessageBus::sigSNMPSeriesNumberParser, this, &SurveilanceInfoMgr::slotGetSeriesNumber);
        connect(bus, &CMessageBus::sigSNMPUseProtoValParser, this, &SurveilanceInfoMgr::slotGetSNMPUseProto);
    }
}

// detectSerialModel judges the live words: Nothing leaves the device as it is, NoModel refuses it,
// and Detected re-creates it under the found model.
void SurveilanceInfoMgr::slotDevAutoType(QString deviceName, QVector<quint16>& words)
{
    const SerialDetection detection = detectSerialModel(m_modelTables, deviceName, words);
    switch (detection.outcome) {
    case SerialOutcome::Nothing:
        break;
    case SerialOutcome::NoModel:
        refuseUnknownModel(deviceName);
        break;
    case SerialOutcome::Detected:
        recreateDevice(deviceName, detection.model);
        break;
    }
}

void SurveilanceInfoMgr::refuseUnknownModel(const QString& deviceName)
{
    AppContext& context = AppContext::instance();
    QListWidgetItem* current = nullptr;
    // Without a current list row the refusal is dropped entirely: no state changes and no prompt.
    if (!context.getCurrentItem(current))
        return;
    // The shared polling flag is cleared only when the refused device is the current row.
    if (current->data(DeviceListRole::DeviceName).toString() == deviceName)
        currentDevicePolling = false;
    QString portName;
    if (QListWidgetItem* item = deviceItem(deviceName)) {
        // The row turns "UNCONN" before closePortIfUnused runs, so this row no longer counts as a
        // connected user of its port.
        item->setData(DeviceListRole::ConnState, DeviceConnState::UnConn);
        portName = item->data(DeviceListRole::ComPort).toString();
    }
    // The scheduler is stopped and released, so a later connect of this key builds a fresh one.
    dropScheduler(deviceName);
    if (IModbusConnMode* serial = context.getConn(ModbusProtocal::ProtocolAscii))
        serial->removeDeviceTasks(deviceName);
    if (ModbusDataParser* decoder = context.modbusDataParser())
        decoder->onDeviceLost(deviceName);
    // No connected device left on the line: it closes, as after a disconnect.
    if (!portName.isEmpty())
        closePortIfUnused(portName);
    showPromptBox(QStringLiteral("%1 %2").arg(deviceName, dictText("请选择机型")), this);
}

void SurveilanceInfoMgr::slotGetSeriesNumber(QString deviceName, int code)
{
    EXmlParser::DeviceProfile profile;
    // A device missing from the device map counts as a card of kind 0.
    const int kind = AppContext::instance().getDeviceProfile(deviceName, profile) ? profile.cardInfo.cardKind : 0;
    const QString model = cardModelFromCode(m_modelTables, code, kind);
    // needsRecreation compares the reported model with the device's key; only a mismatch
    // re-creates the device.
    if (needsRecreation(deviceName, model))
        recreateDevice(deviceName, model);
}

void SurveilanceInfoMgr::slotGetSNMPUseProto(QString deviceName, int proto)
{
    const QString model = cardModelFromProto(proto);
    if (needsRecreation(deviceName, model))
        recreateDevice(deviceName, model);
}

void SurveilanceInfoMgr::recreateDevice(const QString& oldName, const QString& model)
{
    AppContext& context = AppContext::instance();
    // The new key is derived first so that the duplicate check below can use it.
    const QString newName = recreatedName(oldName, model);
    EXmlParser::DeviceProfile profile;
    // Templates are stored in the device map under the model's own name; if none exists, the
    // method returns before any row or map is touched.
    if (!context.getDeviceProfile(model, profile)) {
        qDebug().noquote() << QStringLiteral("---> %1 reports the model %2, which has no template: the device is kept")
                                  .arg(oldName, model);
        return;
    }
    QListWidgetItem* item = deviceItem(oldName);
    if (!item)
        return;
    // A new key that is listed already keeps the old device whole, because the row is renamed only
    // after this check.
    if (deviceItem(newName)) {
        qDebug().noquote() << QStringLiteral("---> %1 reports the model %2, but %3 is listed already: the device is kept")
                                  .arg(oldName, model, newName);
        return;
    }

    // The row takes the new key; a row without nickname shows the model.
    item->setData(DeviceListRole::DeviceName, newName);
    item->setData(DeviceListRole::ModelTip, model);
    item->setData(DeviceListRole::DisplayName,
                  recreatedDisplayName(oldName, item->data(DeviceListRole::DisplayName).toString(), model));
    // The polled flag is read here; after the reconnect it decides whether the new scheduler's
    // poll timer must stop again.
    const bool wasPolled = item->data(DeviceListRole::Polling).toBool();

    // The profile from the model's template, with the device's own
    // connection fields and nickname.
    EXmlParser::DeviceProfile old;
    // If no profile exists under the old key, the template's own connection fields stay in use.
    if (context.getDeviceProfile(oldName, old)) {
        EXmlParser::DeviceBaseInfo& base = profile.baseInfo;
        base.baudRate = old.baseInfo.baudRate;
        base.protocol = old.baseInfo.protocol;
        base.comPort = old.baseInfo.comPort;
        base.address = old.baseInfo.address;
        base.port = old.baseInfo.port;
        base.ip = old.baseInfo.ip;
        base.nickname = old.baseInfo.nickname;
        base.startTime = old.baseInfo.startTime;
    }
    // The profile's Name is set to the new key, so the remembered record names the new key too.
    profile.baseInfo.Name = newName;
    context.setDeviceProfile(newName, profile);
    OverViewWgt::loadDescriptions(newName);

    // Nothing runs or waits under the old key any more.
    dropScheduler(oldName);
    // Requests queued on either link under the old key are dropped, so no answer can arrive for a
    // key that is about to vanish.
    for (int id : {int(ModbusProtocal::ProtocolAscii), int(ModbusProtocal::ProtocolCard)}) {
        if (IModbusConnMode* link = context.getConn(id))
            link->removeDeviceTasks(oldName);
    }

    // The first connect under the new key creates its scheduler; role 218 and other devices stay
    // as they are, and a failed connect is ignored.
    connectDeviceByName(newName);
    setUpsLockState(newName, QStringLiteral("1"));
    if (m_selectedName == oldName)
        m_selectedName = newName;
    if (CMessageBus* bus = context.messageBus()) {
        // The overview refresh and alarm clearing go out only when the re-created device is the
        // program's current device.
        if (context.currentDeviceName() == newName) {
            emit bus->sigOverViewUpData(newName);
            emit bus->sigAlarmInfo(newName, QStringList(), QStringLiteral("Clear"));
        }
    }
    // A device that was not the polled one stays in the background rounds.
    if (PeriodAndRealTimeTaskMgr* mgr = m_pollTaskMgrs.value(newName)) {
        // Connecting starts the poll timer; a device that was not polled stops it again and goes
        // back to the background rounds.
        if (!wasPolled)
            mgr->StopPollTimer();
    }
    // The old key is forgotten only after the new key is connected and its profile stored.
    removeDeviceData(oldName);
    qDebug().noquote() << QStringLiteral("---> %1 re-created as %2").arg(oldName, newName);
    // Passing the old name keeps a refusal of this record from being told a second time.
    startResWorker(profile.baseInfo, oldName);
}
