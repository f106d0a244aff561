#pragma once

// Helpers of the field-data import tests: workbook fixtures made by
// tests/records/workbookfixtures.py (openpyxl and zipfile), and imports
// run as the backup page runs them.

#include "app/prompt.h"
#include "app/textdictionary.h"
#include "records/fielddataimport.h"
#include "records/generatereportthread.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>

#include <functional>
#include <initializer_list>

// Runs the fixture script once over a plan (a list of jobs, see the
// script); false, with its message in `error`, when it fails.
inline bool makeWorkbookFixtures(const QJsonArray& plan, QString* error = nullptr)
{
    QTemporaryFile file;
    if (!file.open())
        return false;
    file.write(QJsonDocument(plan).toJson());
    file.flush();
    QProcess script;
    script.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(UPS_SOURCE_ROOT "/tests/records/workbookfixtures.py"), file.fileName()});
    const bool ok = script.waitForFinished(120000) && script.exitStatus() == QProcess::NormalExit &&
                    script.exitCode() == 0;
    if (!ok && error)
        *error = QString::fromUtf8(script.readAllStandardError());
    return ok;
}

// One job of a plan.
// The edits are each one array ["set", sheet, "C5", value], ...
inline QJsonObject editJob(const QString& from, const QString& out, std::initializer_list<QJsonArray> edits)
{
    QJsonArray list;
    for (const QJsonArray& e : edits)
        list.append(e);
    return {{"kind", "edit"}, {"from", from}, {"out", out}, {"edits", list}};
}

inline QJsonObject brokenJob(const QString& from, const QString& out, const QString& how,
                             const QJsonObject& extra = {})
{
    QJsonObject job{{"kind", "broken"}, {"from", from}, {"out", out}, {"how", how}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        job.insert(it.key(), it.value());
    return job;
}

// Starts workbook imports as the backup page's restore button does: a new
// worker on a new thread for every load, the start by a queued signal, and
// on readComplete the thread quit and joined, both deleted and the result
// shown under "PROMPT".
class ImportStarter : public QObject
{
    Q_OBJECT
public:
    ~ImportStarter() override { release(); }

    void start(const QString& filePath, const QString& deviceName)
    {
        m_worker = new generatereportthread;
        m_thread = new QThread;
        m_worker->moveToThread(m_thread);
        connect(this, &ImportStarter::sigStartReadThread, m_worker, &generatereportthread::startReadExcel,
                Qt::QueuedConnection);
        connect(m_worker, &generatereportthread::readComplete, this, &ImportStarter::slotGetReadThreadFlag);
        m_thread->start();
        emit sigStartReadThread(filePath, deviceName);
    }
    // The worker and its thread are gone.
    bool released() const { return !m_worker && !m_thread; }
    QList<int> results() const { return m_results; }
    // Called with the result when it arrives, before the box.
    std::function<void(int)> whenDone;

signals:
    void sigStartReadThread(const QString& filePath, const QString& deviceName);

private slots:
    void slotGetReadThreadFlag(int result)
    {
        release();
        m_results << result;
        if (whenDone)
            whenDone(result);
        showPromptBox(dictText(FieldDataImport::readResultText(result)));
    }

private:
    void release()
    {
        if (m_thread) {
            m_thread->quit();
            m_thread->wait();
        }
        delete m_thread;
        delete m_worker;
        m_thread = nullptr;
        m_worker = nullptr;
    }

    generatereportthread* m_worker = nullptr;
    QThread* m_thread = nullptr;
    QList<int> m_results;
};

// One import run as the backup page runs it; its readComplete value, or -1
// when none came (the worker is then left to the starter's end).
inline int runImport(const QString& filePath, const QString& deviceName, int timeoutMs = 60000)
{
    ImportStarter starter;
    starter.start(filePath, deviceName);
    if (!QTest::qWaitFor([&starter] { return starter.released(); }, timeoutMs))
        qWarning("no readComplete");
    return starter.results().value(0, -1);
}
