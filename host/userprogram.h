#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QProcess;

// The operator's program that runs before the host shuts down.
//
// start(program, folder, stopAfterMs) runs the program with no arguments
// (no shell) in the working folder `folder`, in a process group of its own,
// its input from and its output to the null device, so a chatty program
// never blocks. The start is watched by signals: started() or
// startFailed(reason) follows, nothing waits. A program that still runs is
// not started again (start returns false).
//
// stopAfterMs after the start the group gets SIGTERM, and SIGKILL when the
// program still runs graceMs later; stopped() follows once it has ended,
// stopFailed() when it still runs a grace after the KILL. Signals go to the
// group only while the started process has not ended (its id is then still
// its own); a program that has already ended is left alone and reports
// nothing at its stop time.
// GUI thread only.
class UserProgram : public QObject
{
    Q_OBJECT
public:
    explicit UserProgram(QObject* parent = nullptr);
    ~UserProgram() override;

    bool start(const QString& program, const QString& folder, int stopAfterMs);
    bool isRunning() const;
    qint64 processId() const;
    void setGraceMs(int ms) { m_graceMs = ms; }

signals:
    void started(qint64 pid);
    void startFailed(QString reason);
    void stopped();
    void stopFailed();

private:
    void stopNow();
    void onGraceOver();
    void onFinished();

    QProcess* m_process = nullptr;
    QTimer m_stopTimer;
    QTimer m_graceTimer;
    qint64 m_groupId = 0;
    int m_graceMs = 5000;
    int m_stopStage = 0; // 0 none, 1 TERM sent, 2 KILL sent
};
