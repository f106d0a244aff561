// The main window's relays: the pages' requests handed to the device's poll
// task manager (serial) or card link, behind the checks of connection and
// UPS lock, and the card settings edit with its read-back.

#include "app/mainexe.h"

#include "app/lockmap.h"
#include "link/periodandrealtimetaskmgr.h"
#include "model/modelnames.h"
#include "monitor/overviewwgt.h"
#include "settings/settingpagerules.h"

#include <QDebug>
#include <QTimer>

// Returns null once the dock has deleted the overview at exit, because the QPointer clears itself;
// every caller here checks for that before use.
OverViewWgt* CMainExe::overview() const
{
    return m_overview.data();
}

// The overview fills mgr through its out-parameter, and starting mgr at null makes an unknown
// device or a missing overview come back as null. Unlike connectedPollTaskMgr, this ignores
// connection state, so it serves the calls that must reach a disconnected device's scheduler, such
// as the module choices and the setting read.
PeriodAndRealTimeTaskMgr* CMainExe::pollTaskMgr(const QString& deviceName) const
{
    PeriodAndRealTimeTaskMgr* mgr = nullptr;
    if (m_overview)
        m_overview->getDevicePollTaskMgr(deviceName, mgr);
    return mgr;
}

// Connection is checked before the lookup. Each relay built on this drops a request for a
// disconnected or unknown device without a trace: nothing is logged and nothing is kept for later.
PeriodAndRealTimeTaskMgr* CMainExe::connectedPollTaskMgr(const QString& deviceName) const
{
    if (!m_overview || !m_overview->isDeviceConnected(deviceName))
        return nullptr;
    return pollTaskMgr(deviceName);
}

// Like the other read relays below, this is one guarded call: the page gets no answer at all when
// the device is not connected.
void CMainExe::slotGetFaultWaveData(const QString& deviceName, int start, const QString& tag)
{
    if (PeriodAndRealTimeTaskMgr* mgr = connectedPollTaskMgr(deviceName))
        mgr->getFaultWaveData(start, tag);
}

void CMainExe::slotGetFaultMark(const QString& deviceName, int start, const QString& tag)
{
    if (PeriodAndRealTimeTaskMgr* mgr = connectedPollTaskMgr(deviceName))
        mgr->getFaultMark(start, tag);
}

void CMainExe::slotGetFaultDebug(const QString& deviceName, int start)
{
    if (PeriodAndRealTimeTaskMgr* mgr = connectedPollTaskMgr(deviceName))
        mgr->getFaultDebug(start);
}

void CMainExe::slotClearFaultLine(const QString& deviceName)
{
    // A write: only to an unlocked device.
    if (getUpsLockState(deviceName) != QLatin1String("1"))
        return;
    // Both checks drop the request silently. The lock is tested first, so a locked device is
    // skipped even when connected; only settingWritesPass logs a refusal.
    if (PeriodAndRealTimeTaskMgr* mgr = connectedPollTaskMgr(deviceName))
        mgr->clearFaultLine();
}

void CMainExe::slotHistoryRecordDownload(const QString& deviceName, int start)
{
    if (PeriodAndRealTimeTaskMgr* mgr = connectedPollTaskMgr(deviceName))
        mgr->historyRecordDownload(start);
}

void CMainExe::slotScodeRecordDownload(const QString& deviceName, int start)
{
    if (PeriodAndRealTimeTaskMgr* mgr = connectedPollTaskMgr(deviceName))
        mgr->scodeRecordDownload(start);
}

void CMainExe::slotSNMPHistoryRecordDownload(const QString& deviceName, const QString& from, const QString& to)
{
    if (PeriodAndRealTimeTaskMgr* mgr = connectedPollTaskMgr(deviceName))
        mgr->snmpHistoryRecordDownload(from, to);
}

void CMainExe::slotSnmpLogSkipPageInfoDownload(const QString& deviceName, int page, const QString& from,
                                               const QString& to)
{
    if (PeriodAndRealTimeTaskMgr* mgr = connectedPollTaskMgr(deviceName))
        mgr->snmpLogSkipPageInfoDownload(page, from, to);
}

void CMainExe::slotSNMPDownloadHistoryFiles(const QString& deviceName, const QString& from, const QString& to)
{
    if (PeriodAndRealTimeTaskMgr* mgr = connectedPollTaskMgr(deviceName))
        mgr->snmpDownloadHistoryFiles(from, to);
}

void CMainExe::slotSNMPCurrentAlarmsDownload(const QString& deviceName)
{
    if (PeriodAndRealTimeTaskMgr* mgr = connectedPollTaskMgr(deviceName))
        mgr->snmpCurrentAlarmsDownload();
}

void CMainExe::slotSNMPHistoryAlarmsDownload(const QString& deviceName, const QString& from, const QString& to,
                                             const QStringList& levels)
{
    if (PeriodAndRealTimeTaskMgr* mgr = connectedPollTaskMgr(deviceName))
        mgr->snmpHistoryAlarmsDownload(from, to, levels);
}

void CMainExe::slotSNMPHistoryAlarmSkipPageInfoDownload(const QString& deviceName, int page)
{
    if (PeriodAndRealTimeTaskMgr* mgr = connectedPollTaskMgr(deviceName))
        mgr->snmpHistoryAlarmSkipPageInfoDownload(page);
}

void CMainExe::slotSNMPDownloadHistAlarmsFiles(const QString& deviceName, const QString& from, const QString& to,
                                               const QStringList& levels)
{
    if (PeriodAndRealTimeTaskMgr* mgr = connectedPollTaskMgr(deviceName))
        mgr->snmpDownloadHistAlarmsFiles(from, to, levels);
}

void CMainExe::slotSettingRegInfo(const QString& deviceName, int reg, int value)
{
    // One 16-bit register of an unlocked device; anything else is not sent.
    if (value < 0 || value > 65535 || getUpsLockState(deviceName) != QLatin1String("1"))
        return;
    // The range check keeps out any value that does not fit one register, for example -1 or 65536,
    // before the connection lookup.
    if (PeriodAndRealTimeTaskMgr* mgr = connectedPollTaskMgr(deviceName))
        mgr->writeSingleRegister(reg, value);
}

// Unlike clearing the fault line or a single register write, a remote command is gated by
// connection only, not by the lock state.
void CMainExe::slotSendRemoteCommandContorl(const QString& deviceName, int reg, uint16 value)
{
    if (PeriodAndRealTimeTaskMgr* mgr = connectedPollTaskMgr(deviceName))
        mgr->sendRemoteCommand(reg, value);
}

// Wraps one value as a one-register write record starting at reg, so trigger-control and
// verification writes use the same scheduler call as the settings pages. Only the connection is
// checked, not the lock state.
void CMainExe::writeOneSetting(const QString& deviceName, const QString& reg, const QString& value)
{
    PeriodAndRealTimeTaskMgr* mgr = connectedPollTaskMgr(deviceName);
    if (!mgr)
        return;
    EXmlParser::WriteReginfo write;
    write.registerIndex = reg;
    write.registerCount = 1;
    write.values = QStringList{value};
    mgr->writeSettingValues(write);
}

void CMainExe::slotSendTriggerContorl(const QString& deviceName, const QString& reg, const QString& value)
{
    writeOneSetting(deviceName, reg, value);
}

void CMainExe::slotSendVertifyInfo(const QString& deviceName, const QString& reg, const QString& value)
{
    writeOneSetting(deviceName, reg, value);
}

void CMainExe::slotOnlineModuleDataParser(const QString& deviceName, int module)
{
    // A module choice is kept also while the device is not connected.
    if (PeriodAndRealTimeTaskMgr* mgr = pollTaskMgr(deviceName))
        mgr->setModuleIndex(module);
}

void CMainExe::slotDevVertifyDataParser(const QString& deviceName, int module, int kind, int value)
{
    if (PeriodAndRealTimeTaskMgr* mgr = pollTaskMgr(deviceName))
        mgr->setVertifyModule(module, kind, value);
}

void CMainExe::slotUpsUnclock(const QString& deviceName, int reg, uint16 value)
{
    PeriodAndRealTimeTaskMgr* mgr = connectedPollTaskMgr(deviceName);
    if (!mgr)
        return;
    mgr->writeOneRegister(reg, value);
    // This is requested after the write, so the lock state is read back once the unlock value has
    // been handed to the scheduler.
    mgr->getUpsLockInfo();
}

// Any value that differs from the stored one sets state "2" first, and a value of 0 then overrides
// it with "1". For example: stored "17", read 0 gives "2", then "1", with password "0". Stored
// "0", read 17 gives state "2" and password "17". The same nonzero value read again leaves the
// state as it was.
void CMainExe::slotUpsUnclockDataParser(const QString& deviceName, uint16 lockValue)
{
    const QString value = QString::number(lockValue);
    if (getUpsLockPwd(deviceName) != value)
        setUpsLockState(deviceName, QStringLiteral("2"));
    setUpsLockPwd(deviceName, value);
    if (lockValue == 0)
        setUpsLockState(deviceName, QStringLiteral("1"));
}

void CMainExe::slotChangedSettingData(const QString& deviceName, const EXmlParser::WriteReginfoListType& writes)
{
    // The check comes before the empty test, so even an empty edit of a locked or disconnected
    // device is logged as refused.
    if (!settingWritesPass(deviceName))
        return;
    if (writes.isEmpty())
        return;
    PeriodAndRealTimeTaskMgr* mgr = pollTaskMgr(deviceName);
    if (!mgr)
        return;
    for (const EXmlParser::WriteReginfo& write : writes) {
        // Entries without values are skipped, and the read-back below is still requested even if
        // every entry was skipped.
        if (!write.values.isEmpty())
            mgr->writeSettingValues(write);
    }
    // The page that wrote gets the values as the device now holds them.
    requestSettingData(deviceName);
}

bool CMainExe::settingWritesPass(const QString& deviceName) const
{
    const bool connected = m_overview && m_overview->isDeviceConnected(deviceName);
    const QString lockState = getUpsLockState(deviceName);
    // SettingPageRules decides from the connection flag and the lock state; this method only
    // gathers the two and logs a refusal with both, so the log shows which one failed.
    if (SettingPageRules::settingWritesAllowed(connected, lockState))
        return true;
    // Whoever asked, a settings write reaches only a connected, unlocked device.
    qWarning().noquote() << QStringLiteral("---> settings write for %1 not queued (%2, lock state \"%3\")")
                                .arg(deviceName, connected ? QStringLiteral("connected") : QStringLiteral("not connected"),
                                     lockState);
    return false;
}

void CMainExe::requestSettingData(const QString& deviceName)
{
    PeriodAndRealTimeTaskMgr* mgr = pollTaskMgr(deviceName);
    if (!mgr)
        return;
    // ZND has its own read and KVC11 its own, while KVD and KPD share one; any other model gets
    // the generic read. There is no connection check, so a disconnected device's scheduler still
    // receives the request.
    const QString model = ModelNames::modelOf(deviceName);
    if (model == ModelNames::kZnd)
        mgr->getSettingValues1000K();
    else if (model == ModelNames::kKvc11)
        mgr->getSettingValuesKVC11();
    else if (model == ModelNames::kKvd || model == ModelNames::kKpd)
        mgr->getSettingValuesKVD();
    else
        mgr->getSettingValues();
}

// ---- card settings: the edit, and its read-back once the card applied it

void CMainExe::slotSnmpSettingUps(const QString& deviceName, const QMap<QString, QString>& values)
{
    if (!settingWritesPass(deviceName))
        return;
    // If the scheduler is missing, the edit is not sent but the read-back is still filed; the
    // timeout's connection check then decides whether it goes out.
    if (PeriodAndRealTimeTaskMgr* mgr = pollTaskMgr(deviceName))
        mgr->snmpSettingUps(values);
    scheduleCardReread(deviceName, values.size());
}

void CMainExe::scheduleCardReread(const QString& deviceName, int entries)
{
    if (!m_cardRereadTimer)
        return;
    // The card applies about one setting per 500 ms. Every edit filed while
    // the timer runs is read back too, so the timer runs at least until the
    // latest-finishing edit is applied.
    const int wanted = kCardRereadPerEntryMs * entries;
    // Devices are kept in a set, so editing one device twice while the timer runs still gives one
    // read-back.
    m_cardRereadPending.insert(deviceName);
    // For example, 4 entries want 2000 ms. An idle timer starts at 2000; with 3000 ms left it
    // keeps running; with 1000 ms left it restarts at 2000. An edit of zero entries wants 0 and
    // starts an idle timer at 0, so it fires on the next pass of the event loop.
    if (!m_cardRereadTimer->isActive() || m_cardRereadTimer->remainingTime() < wanted)
        m_cardRereadTimer->start(wanted);
}

QStringList CMainExe::pendingCardRereads() const
{
    // Sorting makes the read-backs go out in name order rather than the set's hash order.
    QStringList names = m_cardRereadPending.values();
    names.sort();
    return names;
}

void CMainExe::slotCardRereadTimeout()
{
    const QStringList devices = pendingCardRereads();
    // The set is emptied before the reads go out, so each filing leads to at most one read-back; a
    // device skipped below as disconnected is not tried again.
    m_cardRereadPending.clear();
    for (const QString& device : devices) {
        // A device disconnected meanwhile is not asked again.
        if (PeriodAndRealTimeTaskMgr* mgr = connectedPollTaskMgr(device))
            mgr->getSnmpSettingValues();
    }
}
