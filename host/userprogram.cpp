/*
 * Starts one program chosen by the operator and stops it after a set time. start launches it in a
 * process group of its own, with no arguments and every standard channel on the null device. Once
 * the program has started, the stop timer runs for stopAfterMs. stopNow sends SIGTERM to the
 * group; if the program still runs after the grace time, onGraceOver sends SIGKILL, and after one
 * more grace time it reports stopFailed. onFinished reports stopped only when a stop was under
 * way.
 */
#include "host/userprogram.h"

#include <QDebug>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// A process that leads a group of its own, so its children are stopped with it.
class GroupLeaderProcess : public QProcess
{
public:
    using QProcess::QProcess;

protected:
    // This runs in the child before exec. The child becomes leader of a new group whose id is its
    // own pid, and that group is what stopNow signals.
    void setupChildProcess() override { ::setpgid(0, 0); }
};

} // namespace

UserProgram::UserProgram(QObject* parent)
    : QObject(parent)
{
    m_stopTimer.setSingleShot(true);
    m_graceTimer.setSingleShot(true);
    connect(&m_stopTimer, &QTimer::timeout, this, &UserProgram::stopNow);
    connect(&m_graceTimer, &QTimer::timeout, this, &UserProgram::onGraceOver);
}

UserProgram::~UserProgram()
{
    // The program is the operator's: it goes on when this object goes.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // The process is disconnected and unparented, so neither this object's signals nor its
        // deletion of children reach it.
        m_process->disconnect(this);
        m_process->setParent(nullptr);
        // Leaks the object on purpose: deleting a running QProcess kills it.
    }
}

bool UserProgram::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 UserProgram::processId() const
{
    return m_process ? m_process->processId() : 0;
}

bool UserProgram::start(const QString& program, const QString& folder, int stopAfterMs)
{
    if (isRunning())
        return false;
    // Only a finished earlier process gets here, and it is released through the event loop.
    if (m_process)
        m_process->deleteLater();
    m_stopTimer.stop();
    m_graceTimer.stop();
    m_stopStage = 0;
    m_groupId = 0;
    m_process = new GroupLeaderProcess(this);
    m_process->setProgram(program);
    m_process->setArguments({});
    m_process->setWorkingDirectory(folder);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    QProcess* process = m_process;
    connect(process, &QProcess::started, this, [this, process, stopAfterMs] {
        // Each handler checks that its process is still the current one, so signals from a
        // replaced process are ignored.
        if (process != m_process)
            return;
        m_groupId = process->processId();
        m_stopTimer.start(qMax(stopAfterMs, 0));
        emit started(m_groupId);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (process == m_process && error == QProcess::FailedToStart)
            emit startFailed(process->errorString());
    });
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, [this, process] {
        if (process == m_process)
            onFinished();
    });
    process->start(QIODevice::ReadOnly);
    return true;
}

void UserProgram::stopNow()
{
    if (!isRunning() || m_groupId <= 0) {
        qDebug().noquote() << "--->user program had ended before its stop time";
        return;
    }
    qDebug().noquote() << "--->user program" << m_groupId << "stopped (TERM)";
    ::kill(-pid_t(m_groupId), SIGTERM);
    // Stage 0 means no stop is under way, 1 means TERM was sent and 2 means KILL was sent.
    m_stopStage = 1;
    m_graceTimer.start(m_graceMs);
}

void UserProgram::onGraceOver()
{
    if (!isRunning())
        return;
    if (m_stopStage == 1) {
        qDebug().noquote() << "--->user program" << m_groupId << "still runs, killed";
        ::kill(-pid_t(m_groupId), SIGKILL);
        m_stopStage = 2;
        m_graceTimer.start(m_graceMs);
        return;
    }
    m_stopStage = 0;
    emit stopFailed();
}

void UserProgram::onFinished()
{
    if (m_stopStage == 0) {
        // Ended on its own: nothing is left to stop.
        m_stopTimer.stop();
        return;
    }
    m_graceTimer.stop();
    m_stopStage = 0;
    emit stopped();
}
