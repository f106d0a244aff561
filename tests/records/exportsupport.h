#pragma once

// Helpers of the field-data export tests: exports run as the backup page
// runs them, and the rows a workbook of a model holds.

#include "records/fielddatalayout.h"
#include "records/generatereportthread.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QThread>

// Sends the start of an export as the backup page does.
class ExportStarter : public QObject
{
    Q_OBJECT
signals:
    void sigStartThread(const QString& folder, const QString& version, const QString& deviceName);
};

struct ExportResult {
    int saved = -1;    // saveComplete's value; -1: none came
    QString filePath;  // the worker's saved file
};

// Runs the exports of the devices one after the other on one new worker
// on a new thread, as the backup page starts a save (a queued start signal,
// saveComplete back in this thread), then quits and joins the thread and
// deletes both.
inline QList<ExportResult> runExports(const QString& folder, const QStringList& devices,
                                      const QString& version = QStringLiteral("Version 1.43_C"))
{
    ExportStarter starter;
    auto* worker = new generatereportthread;
    auto* thread = new QThread;
    worker->moveToThread(thread);
    QObject::connect(&starter, &ExportStarter::sigStartThread, worker, &generatereportthread::startSaveExcel,
                     Qt::QueuedConnection);
    QList<int> completions;
    QObject::connect(worker, &generatereportthread::saveComplete, &starter,
                     [&completions](int saved) { completions << saved; });
    thread->start();
    QList<ExportResult> results;
    for (const QString& device : devices) {
        const int before = completions.size();
        emit starter.sigStartThread(folder, version, device);
        if (!QTest::qWaitFor([&] { return completions.size() > before; }, 60000))
            qWarning("no saveComplete");
        ExportResult r;
        r.saved = completions.value(before, -1);
        // The worker is idle between exports: its last path may be read.
        QMetaObject::invokeMethod(worker, [&r, worker] { r.filePath = worker->savedFilePath(); },
                                  Qt::BlockingQueuedConnection);
        results << r;
    }
    thread->quit();
    thread->wait();
    delete thread;
    delete worker;
    return results;
}

inline ExportResult runExport(const QString& folder, const QString& device)
{
    return runExports(folder, {device}).value(0);
}

// One data row of a workbook: sheet, row, register.
struct WorkbookRow {
    int sheet;
    int row;
    int reg;
};

// Every data row a workbook of the model holds, top to bottom, with `tail`
// rows from register 451 on.
inline QList<WorkbookRow> workbookRows(int tail)
{
    using namespace FieldDataLayout;
    QList<WorkbookRow> rows;
    for (const Block& b : {kRegs1to80, kRegs2000to2072, kRegs2073to2152, kRegs81to120, kRegs121to240,
                           kRegs301to335, kRegs361to390, kRegs401to450}) {
        for (int i = 0; i < b.rows; ++i)
            rows << WorkbookRow{b.sheet, b.firstRow + i, b.firstRegister + i};
    }
    for (int i = 0; i < tail; ++i)
        rows << WorkbookRow{kRegsFrom451.sheet, kRegsFrom451.firstRow + i, kRegsFrom451.firstRegister + i};
    return rows;
}

// The name list entry of a register (as the worker's lists hold them).
inline QString registerName(const generatereportthread& w, int reg)
{
    if (reg >= 1 && reg <= 80)
        return w.telemetryNames().value(reg - 1);
    if (reg >= 81 && reg <= 240)
        return w.statusNames().value(reg - 81);
    if (reg >= 301 && reg <= 335)
        return w.settingNames().value(reg - 301);
    if (reg >= 361 && reg <= 390)
        return w.settingNames().value(reg - 361 + 35);
    if (reg >= 401 && reg <= 500)
        return w.settingNames().value(reg - 401 + 65);
    if (reg >= 2000 && reg <= 2152)
        return w.moduleNames().value(reg - 2000);
    return QString();
}
