/*
 * Decides and carries out the shutdown actions of the small UPS models from their live status. The
 * SmallMachineRules functions turn the stored SMALLM texts into bounded options and a 16-bit
 * register value. SmallMachineShutdown follows one event across live-data calls with a done flag
 * per branch, sends the UPS delay command, asks HostPower for a power-off and starts a
 * UserProgram. Power-off requests keep their due times in a FIFO, so each succeeded or failed
 * answer is matched to the oldest unanswered request. The millisecond clock and the minute length
 * can be replaced from outside.
 */
#include "monitor/smallmachineshutdown.h"

#include "app/appcontext.h"
#include "app/prompt.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "decode/modbusdataparser.h"
#include "host/hostpower.h"
#include "host/userprogram.h"
#include "model/modelnames.h"

#include <QDebug>
#include <QElapsedTimer>

using namespace SmallMachineRules;

namespace {

// Upper bound of TIMEA, TIMEB and TIMED.
constexpr int kLongestTime = 32767;
constexpr int kShortestUpsSeconds = 5;
constexpr int kUpsDelayRegister = 358;

} // namespace

bool SmallMachineRules::isShutdownModel(const QString& deviceName)
{
    using namespace ModelNames;
    return isOneOf(modelOf(deviceName), {&kKvc11, &kKv11Big, &kKv31, &kKv11Small});
}

Branch SmallMachineRules::branchOf(const QStringList& mainStatus)
{
    if (mainStatus.size() < 2)
        return Branch::None;
    if (mainStatus.at(1).toUInt() == 1)
        return Branch::Battery;
    if (mainStatus.at(0).toUInt() == 1)
        return Branch::Mains;
    return Branch::None;
}

int SmallMachineRules::minutesValue(const QString& text, int defaultValue, int highest, const char* key,
                                    QStringList* notes)
{
    bool ok = false;
    // The text is trimmed first, so " 12 " reads as 12. An empty or non-numeric text fails the
    // conversion and falls through to the default.
    const int value = text.trimmed().toInt(&ok);
    // Example: minutesValue("40", 1, 30, "TIMEE", notes) is above 30, so it returns 1 and notes
    // "--->SMALLM/TIMEE "40" out of range, 1 used".
    if (ok && value >= 0 && value <= highest)
        return value;
    if (notes)
        *notes << QStringLiteral("--->SMALLM/%1 \"%2\" out of range, %3 used").arg(key, text).arg(defaultValue);
    return defaultValue;
}

int SmallMachineRules::upsSecondsValue(const QString& text, int defaultValue, const char* key, QStringList* notes)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (ok && value >= kShortestUpsSeconds && value <= kLongestTime)
        return value;
    // Only a number below the floor is raised to 5. "3" gives 5, while "40000" or "x" gives the
    // default. The note names the value that is used.
    const int used = ok && value < kShortestUpsSeconds ? kShortestUpsSeconds : defaultValue;
    if (notes)
        *notes << QStringLiteral("--->SMALLM/%1 \"%2\" out of range, %3 used").arg(key, text).arg(used);
    return used;
}

ShutdownOptions SmallMachineRules::readShutdownOptions(QStringList* notes)
{
    ShutdownOptions o;
    o.enabled = getSmallMachineEn() == 1;
    o.upsDelayOnMains = getSmallMachineCmboxA() == 1;
    o.mainsMinutes = minutesValue(getSmallMachineTimeA(), 1, kLongestTime, "TIMEA", notes);
    o.mainsSeconds = upsSecondsValue(getSmallMachineTimeB(), 5, "TIMEB", notes);
    o.upsDelayOnBattery = getSmallMachineCmboxC() == 1;
    // TIMEC and TIMEE come as numbers. They are turned into text so that the same range check and
    // note apply.
    o.batteryMinutes = minutesValue(QString::number(getSmallMachineTimeC()), 1, 10, "TIMEC", notes);
    o.batterySeconds = upsSecondsValue(getSmallMachineTimeD(), 5, "TIMED", notes);
    o.runProgram = getSmallMachineReadEn() == 1;
    o.program = getSmallMachinePath();
    o.folder = getSmallMachineDirPath();
    o.programMinutes = minutesValue(QString::number(getSmallMachineTimeE()), 1, 30, "TIMEE", notes);
    // minutesValue accepts 0, but the program's run time must be at least one minute. A stored 0
    // is raised to 1 with a note of its own.
    if (o.programMinutes < 1) {
        if (notes)
            *notes << QStringLiteral("--->SMALLM/TIMEE \"0\" out of range, 1 used");
        o.programMinutes = 1;
    }
    return o;
}

uint16 SmallMachineRules::upsDelayValue(int minutes, int seconds, QStringList* notes)
{
    // Summed in 64 bits so that no int input can overflow. Example: 2 min 5 s gives 125, while
    // 1093 min 0 s gives 65580, which is written as 65535 with a note. A negative sum becomes 0
    // without a note.
    const qint64 sum = qint64(minutes) * 60 + seconds;
    if (sum <= 65535)
        return uint16(qMax<qint64>(sum, 0));
    if (notes)
        *notes << QStringLiteral("--->UPS shutdown delay %1 s above 65535, 65535 written").arg(sum);
    return 65535;
}

SmallMachineShutdown::SmallMachineShutdown(QObject* parent)
    : QObject(parent)
{
    // The program object is a child of this. Its signals only log and show prompts; they change no
    // state here.
    m_program = new UserProgram(this);
    connect(m_program, &UserProgram::startFailed, this, [](const QString& reason) {
        qDebug().noquote() << "--->user program did not start:" << reason;
        showPromptBox(dictText("程序启动失败"));
    });
    connect(m_program, &UserProgram::started, this,
            [](qint64 pid) { qDebug().noquote() << "--->user program started, process" << pid; });
    connect(m_program, &UserProgram::stopped, this, [] { showPromptBox(dictText("程序关闭成功")); });
    connect(m_program, &UserProgram::stopFailed, this, [] { showPromptBox(dictText("程序关闭错误")); });
    // The timer is held by a shared_ptr so the std::function can be copied and the timer outlives
    // the constructor. Times count in ms from construction until setClock replaces the clock.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    m_clock = [clock] { return clock->elapsed(); };
    // Installs the own HostPower at once, so m_power is set before any live data arrives.
    setHostPower(nullptr);
}

SmallMachineShutdown::~SmallMachineShutdown() = default;

void SmallMachineShutdown::setHostPower(HostPower* power)
{
    // Drops the old power's connections to this object, so its late answers are not matched
    // against the new queue.
    if (m_power)
        m_power->disconnect(this);
    if (!power) {
        if (!m_ownPower)
            m_ownPower = new HostPower(this);
        power = m_ownPower;
    }
    m_power = power;
    // The queue is emptied because the old power's pending answers no longer reach this object.
    // m_powerOffAt is kept, so a power-off asked earlier still blocks later ones.
    m_unansweredPowerOffs.clear();
    connect(power, &HostPower::succeeded, this,
            [this](int seconds) { onPowerOffAnswered(true, seconds, QString()); });
    connect(power, &HostPower::failed, this,
            [this](int seconds, const QString& reason) { onPowerOffAnswered(false, seconds, reason); });
}

void SmallMachineShutdown::onLiveData(const QString& deviceName, const EXmlParser::DeviceProfile& profile)
{
    AppContext& context = AppContext::instance();
    if (!isShutdownModel(deviceName) || !context.isCurrentDevice(deviceName))
        return;
    // A workbook being loaded replays old states: they are no event.
    if (ModbusDataParser* parser = context.modbusDataParser(); parser && parser->isDecodingStoredBlock())
        return;
    const QStringList& flags = profile.runInfo.mainStatusTexts;
    // A short status returns before branchOf. It neither ends nor begins an event, whereas
    // branchOf would give None and clear m_inEvent.
    if (flags.size() < 2)
        return;
    const Branch branch = branchOf(flags);
    // The event ends when both flags are clear, before the options are read, so it ends even while
    // EN is off.
    if (branch == Branch::None) {
        m_inEvent = false;
        return;
    }
    QStringList notes;
    const ShutdownOptions options = readShutdownOptions(&notes);
    // With EN off no event begins, and the notes about bad options are dropped without being
    // logged.
    if (!options.enabled)
        return;
    if (!m_inEvent) {
        m_inEvent = true;
        m_mainsDone = m_batteryDone = m_programDone = false;
    }
    // The flag is set before acting, so further announcements of the same branch in this event do
    // nothing. Each branch has its own flag, so mains then battery, or battery then mains, acts
    // once for each.
    bool& done = branch == Branch::Mains ? m_mainsDone : m_batteryDone;
    if (done)
        return;
    done = true;
    // Option notes are logged only when a branch acts, not on every announcement.
    for (const QString& note : qAsConst(notes))
        qDebug().noquote() << note;
    act(branch, deviceName, options);
}

void SmallMachineShutdown::act(Branch branch, const QString& deviceName, const ShutdownOptions& o)
{
    const bool mains = branch == Branch::Mains;
    const int minutes = mains ? o.mainsMinutes : o.batteryMinutes;
    if (mains ? o.upsDelayOnMains : o.upsDelayOnBattery) {
        QStringList notes;
        // Example: with battery minutes 2 and battery seconds 30, register 358 gets 150.
        const uint16 delay = upsDelayValue(minutes, mains ? o.mainsSeconds : o.batterySeconds, &notes);
        for (const QString& note : qAsConst(notes))
            qDebug().noquote() << note;
        qDebug().noquote() << (mains ? QStringLiteral("--->市电异常时,Ups预关机时长(Sec): ")
                                     : QStringLiteral("--->电池电压低时,Ups预关机时长(Sec): "))
                                  + QString::number(delay);
        emit sendCommand(deviceName, kUpsDelayRegister, delay);
    }
    qDebug().noquote() << (mains ? QStringLiteral("--->市电异常时,PC预关机时长(Min): ")
                                 : QStringLiteral("--->电池电压低时,PC预关机时长(Min): "))
                              + QString::number(minutes);
    // Mains minutes are at most 32767, so the seconds stay within int. Zero minutes asks for a
    // power-off now.
    requestPowerOff(minutes * 60);
    startProgram(o);
}

void SmallMachineShutdown::requestPowerOff(int seconds)
{
    const qint64 now = m_clock();
    // A due time already in the past no longer holds back a new request.
    if (m_powerOffAt >= 0 && m_powerOffAt < now)
        m_powerOffAt = -1; // its time has passed
    const qint64 at = now + qint64(seconds) * 1000;
    // Example: an earlier power-off is due at now + 300000 ms and the new one would fall at now +
    // 600000, so it is skipped. The log reads 300 s, because (ms + 999) / 1000 rounds up. An equal
    // time is skipped too.
    if (m_powerOffAt >= 0 && at >= m_powerOffAt) {
        qDebug().noquote() << QStringLiteral("--->PC power-off in %1 s not asked: an earlier one is %2 s ahead")
                                  .arg(seconds)
                                  .arg((m_powerOffAt - now + 999) / 1000);
        return;
    }
    m_powerOffAt = at;
    // Queued by due time in request order, for onPowerOffAnswered to match answers against.
    m_unansweredPowerOffs.enqueue(at);
    m_power->requestPowerOff(seconds);
}

void SmallMachineShutdown::onPowerOffAnswered(bool ok, int seconds, const QString& reason)
{
    // Each answer takes the oldest unanswered request's time. An answer with nothing queued gets
    // -1 and never clears m_powerOffAt.
    const qint64 at = m_unansweredPowerOffs.isEmpty() ? -1 : m_unansweredPowerOffs.dequeue();
    if (ok) {
        qDebug().noquote() << QStringLiteral("--->PC power-off requested in %1 s").arg(seconds);
        return;
    }
    qWarning().noquote() << QStringLiteral("--->PC power-off in %1 s failed: %2").arg(seconds).arg(reason);
    // Cleared only when the failed request is still the earliest one. A failure of a request that
    // a sooner one has replaced leaves the sooner one in force.
    if (at >= 0 && at == m_powerOffAt)
        m_powerOffAt = -1;
    showPromptBox(dictText("PC关机失败"));
}

void SmallMachineShutdown::startProgram(const ShutdownOptions& o)
{
    if (!o.runProgram || m_programDone)
        return;
    // Marked before the isRunning check, so a program still running is not retried by the other
    // branch of the same event either.
    m_programDone = true;
    if (m_program->isRunning()) {
        qDebug().noquote() << "--->user program still runs from an earlier event, not started again";
        return;
    }
    // The run time is TIMEE × m_minuteMs. With the default 60000 ms, TIMEE 30 gives 1800000 ms.
    m_program->start(o.program, o.folder, o.programMinutes * m_minuteMs);
}
