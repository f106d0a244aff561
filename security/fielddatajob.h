#pragma once

#include <QObject>
#include <QString>

class QThread;
class generatereportthread;

// One field-data job at a time: a workbook save or restore run by a new
// field-data worker on a new QThread of its own (both without parent,
// made for the job and never reused). The job is started by a queued
// signal, so the worker's slot runs in its thread; its completion signal
// comes back to this object's thread, which then quits the thread and lets
// worker and thread be deleted once the thread has finished. Only then is
// the job over: busyChanged(false) and the result box under "PROMPT"
// ("文件写入成功"/"文件写入失败"; "文件读取成功"/"设备型号不一致"/"文件读取失败").
//
// The worker looks its dictionary texts up with a blocking queued call into
// the GUI thread, so the GUI thread never blocks on the worker's thread
// while a job runs. stop() (at quit and on destruction) drops the result,
// lets the worker finish what it was given and joins its thread, serving
// the worker's calls into the GUI thread meanwhile. The owner lives in the
// GUI thread and outlives the pages that start jobs on it.
class FieldDataJob : public QObject
{
    Q_OBJECT
public:
    // The version text every saved workbook carries.
    static QString versionText();

    explicit FieldDataJob(QObject* parent = nullptr);
    ~FieldDataJob() override;

    // A job is running (from its start until its thread has finished).
    bool busy() const { return m_thread != nullptr; }
    // The running job's thread (null while idle) and its worker (null
    // also once it has answered).
    generatereportthread* worker() const { return m_worker; }
    QThread* thread() const { return m_thread; }

    // Start a job; false, starting nothing, while another one runs.
    bool startSave(const QString& folder, const QString& deviceName);
    bool startRestore(const QString& filePath, const QString& deviceName);

    // Ends a running job without its result (see the class comment).
    void stop();

signals:
    void busyChanged(bool busy);
    // The job's result, after its thread has finished and before the box.
    void saveFinished(int saved);
    void restoreFinished(int result);

    // The queued starts of the worker's slots.
    void sigStartThread(const QString& folder, const QString& version, const QString& deviceName);
    void sigStartReadThread(const QString& filePath, const QString& deviceName);

private slots:
    void slotGetWriteThreadFlag(int flag);
    void slotGetReadThreadFlag(int result);

private:
    enum class Kind { Save, Restore };
    bool begin(Kind kind);
    // The worker reported: quit its thread and finish once it has ended.
    void retire(Kind kind, int result);
    void finished(Kind kind, int result);

    generatereportthread* m_worker = nullptr; // null once the job has answered
    QThread* m_thread = nullptr;
};
