/*
 * Keeps the per-device rules of the background card jobs: request maps a card kind and counter to
 * one of the builder's tasks, admit, jobStarted and jobEnded keep each device's running mark and
 * counter in m_jobs, and record keeps the failures in a row in m_failures and turns an outcome
 * into a verdict. A device's state is created only by admit; jobStarted and jobEnded ignore names
 * it never saw.
 */
#include "link/cardpollbook.h"

#include "link/cardrequest.h"

#include <limits>

IModbusTaskMgr::Task CardPollBook::request(const IModbusTaskMgr& builder, int cardKind, int counter)
{
    // Taken unsigned, so any counter gives a step from 0 to 5 (-1 becomes 4294967295, step 3).
    const unsigned step = static_cast<unsigned>(counter) % kRequestsPerCycle;
    // Kinds outside 0 to 3, such as 99, get the device-list task at every step.
    if (cardKind < 0 || cardKind > 3)
        return builder.createDeviceMgtTask();
    switch (step) {
    case 0:
        return builder.createLoginTask();
    case 1:
        return builder.createDeviceMgtTask();
    case 2:
        return builder.createAboutTask();
    case 3:
        switch (cardKind) {
        case 2:
            return builder.createUpsSinglePhaseParaTask();
        case 3:
            return builder.createUpsThreePhaseParaTask();
        default:
            // Kinds 0 and 1 share this request.
            return builder.createUpsParaTask();
        }
    case 4:
        switch (cardKind) {
        case 0:
            return builder.createHomeIndexTask();
        case 1:
            return builder.createHomeIndexShortTask();
        case 2:
            return builder.createHomeSinglePhaseTask();
        default:
            return builder.createHomeThreePhaseTask();
        }
    // Only step 5 reaches here.
    default:
        return builder.createCurAlarmPollTask();
    }
}

int CardPollBook::nextCounter(int counter)
{
    // Wrapping avoids signed overflow; INT_MAX (step 1) is followed by 0, the login step.
    return counter == std::numeric_limits<int>::max() ? 0 : counter + 1;
}

CardPollBook::Admission CardPollBook::admit(const QString& deviceName)
{
    const auto it = m_jobs.constFind(deviceName);
    // A new name gets counter 0, not running, and no job this round.
    if (it == m_jobs.constEnd()) {
        m_jobs.insert(deviceName, JobState());
        return Admission::FirstSight;
    }
    return it->running ? Admission::Running : Admission::Ready;
}

void CardPollBook::jobStarted(const QString& deviceName)
{
    const auto it = m_jobs.find(deviceName);
    if (it != m_jobs.end())
        it->running = true;
}

void CardPollBook::jobEnded(const QString& deviceName)
{
    const auto it = m_jobs.find(deviceName);
    if (it == m_jobs.end())
        return;
    it->running = false;
    it->counter = nextCounter(it->counter);
}

void CardPollBook::clearRunning()
{
    // Only the running marks go; counters and failure counts are kept.
    for (JobState& state : m_jobs)
        state.running = false;
}

int CardPollBook::runningCount() const
{
    int n = 0;
    for (const JobState& state : m_jobs)
        n += state.running ? 1 : 0;
    return n;
}

CardPollBook::Verdict CardPollBook::record(const QString& deviceName, bool ok, int kind, const QString& body,
                                           QString* parseError)
{
    if (ok && CardRequest::isDecodableAnswer(kind, body, parseError)) {
        // A good answer resets the failures in a row to 0.
        m_failures.insert(deviceName, 0);
        return Verdict::Decode;
    }
    // An answer received from a device that has since left the live list is still judged normally.
    if (!ok && kind == kLeftLiveList)
        return Verdict::NotCounted;
    // operator[] creates a zero count for a name seen for the first time.
    int& failures = m_failures[deviceName];
    ++failures;
    if (failures < kFailuresToGiveUp)
        return ok ? Verdict::NotJson : Verdict::Failed;
    // Reset after a give-up, so a device that comes back needs three more failures: counts 1 and 2
    // give NotJson or Failed, count 3 gives GiveUp and 0.
    failures = 0;
    return Verdict::GiveUp;
}
