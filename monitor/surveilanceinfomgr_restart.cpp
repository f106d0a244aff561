// The device list manager: remembering created devices in
// "restartSetting.ini" and creating the remembered ones again at start
// (see the class comment and monitor/restartrules.h).

#include "monitor/surveilanceinfomgr.h"

#include "app/appcontext.h"
#include "app/filewords.h"
#include "app/settingsfiles.h"
#include "model/modelnames.h"
#include "monitor/createdevicerules.h"
#include "monitor/restartrules.h"
#include "monitor/surveillancelistwgt.h"
#include "records/deviceremembering.h"

#include <QDebug>

void SurveilanceInfoMgr::slotResConnCreateSurveyDevice(EXmlParser::DeviceBaseInfo& info)
{
    info.startTime = AppContext::instance().getStartTime();
    addDevice(info);
}

void SurveilanceInfoMgr::startResWorker(const EXmlParser::DeviceBaseInfo& record, const QString& earlierName)
{
    if (!m_rememberer) {
        m_rememberer = new DeviceRememberer(this);
        // The answer comes queued, once the list is settled.
        connect(m_rememberer, &DeviceRememberer::deviceNotRemembered, this,
                &SurveilanceInfoMgr::slotDeviceNotRemembered);
    }
    // A new record of the name: its answer is its own.
    m_unremembered.remove(record.Name);
    m_quietRefusals.remove(record.Name);
    if (!earlierName.isEmpty() && m_unremembered.remove(earlierName))
        m_quietRefusals.insert(record.Name);
    m_rememberer->rememberDevice(record);
}

void SurveilanceInfoMgr::slotDeviceNotRemembered(const QString& device, const IniFile::Refusal& refusal)
{
    // The device works in this run, but is not remembered: the user is told
    // which file and why, once for a device he created (not again when it is
    // created anew under its detected model).
    qDebug().noquote() << QStringLiteral("---> %1 not remembered").arg(device);
    m_unremembered.insert(device);
    if (m_quietRefusals.remove(device))
        return;
    tellRefusedChange(refusal, this);
}

void SurveilanceInfoMgr::stopResWorker()
{
    if (m_rememberer)
        m_rememberer->stop();
}

void SurveilanceInfoMgr::restartReconnect(int edition)
{
    AppContext& context = AppContext::instance();
    const DeviceMap map = context.getDeviceMap();
    const QStringList templates = CreateDeviceRules::modelTemplates(map.keys());
    QList<EXmlParser::DeviceBaseInfo> records;
    // The devices not marked for reconnection are forgotten, in one change
    // of the file.
    QStringList forgotten;
    for (const QString& group : getResGroups()) {
        if (group == RestartRules::kOptionsGroup)
            continue;
        if (getResConnEnable(group) != 1) {
            forgotten << group;
            continue;
        }
        const EXmlParser::DeviceBaseInfo record = RestartRules::readGroup(group);
        if (!RestartRules::fitsEdition(record.protocol, edition))
            continue;
        const QString refusal = RestartRules::refusal(record, templates);
        if (!refusal.isEmpty()) {
            qDebug().noquote() << QStringLiteral("---> remembered device [%1] not reconnected: %2").arg(group, refusal);
            continue;
        }
        context.setDeviceProfile(record.Name, map.value(ModelNames::modelOf(record.Name)));
        records << record;
    }
    removeResGroups(forgotten);
    restoreDevices(records);
}

void SurveilanceInfoMgr::restoreDevices(const QList<EXmlParser::DeviceBaseInfo>& records)
{
    for (EXmlParser::DeviceBaseInfo record : records) {
        QListWidgetItem* item = addDevice(record);
        if (!item)
            continue;
        connectDevice(item);
        m_deviceList->reselectCurrentItem();
    }
}
