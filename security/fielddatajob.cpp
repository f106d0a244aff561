#include "security/fielddatajob.h"

#include "app/prompt.h"
#include "app/textdictionary.h"
#include "records/fielddataimport.h"
#include "records/generatereportthread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QThread>

QString FieldDataJob::versionText()
{
    return QStringLiteral("Version 1.43_C");
}

FieldDataJob::FieldDataJob(QObject* parent) : QObject(parent)
{
    // The bus signals that the decoders emit in the worker's thread while a
    // workbook is loaded reach the GUI thread queued.
    qRegisterMetaType<QVector<quint16>>("QVector<uint16>&");
    qRegisterMetaType<QVector<quint16>>("QVector<uint16>");
}

FieldDataJob::~FieldDataJob()
{
    stop();
}

bool FieldDataJob::begin(Kind kind)
{
    if (busy()) {
        qDebug().noquote() << QStringLiteral("--->Field data job refused: another one runs");
        return false;
    }
    m_worker = new generatereportthread;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("FieldDataJob"));
    m_worker->moveToThread(m_thread);
    // The worker is deleted in its own thread as the thread ends.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    if (kind == Kind::Save) {
        connect(this, &FieldDataJob::sigStartThread, m_worker, &generatereportthread::startSaveExcel,
                Qt::QueuedConnection);
        connect(m_worker, &generatereportthread::saveComplete, this, &FieldDataJob::slotGetWriteThreadFlag,
                Qt::QueuedConnection);
    } else {
        connect(this, &FieldDataJob::sigStartReadThread, m_worker, &generatereportthread::startReadExcel,
                Qt::QueuedConnection);
        connect(m_worker, &generatereportthread::readComplete, this, &FieldDataJob::slotGetReadThreadFlag,
                Qt::QueuedConnection);
    }
    m_thread->start(QThread::InheritPriority);
    emit busyChanged(true);
    return true;
}

bool FieldDataJob::startSave(const QString& folder, const QString& deviceName)
{
    if (!begin(Kind::Save))
        return false;
    emit sigStartThread(folder, versionText(), deviceName);
    return true;
}

bool FieldDataJob::startRestore(const QString& filePath, const QString& deviceName)
{
    if (!begin(Kind::Restore))
        return false;
    emit sigStartReadThread(filePath, deviceName);
    return true;
}

void FieldDataJob::slotGetWriteThreadFlag(int flag)
{
    retire(Kind::Save, flag);
}

void FieldDataJob::slotGetReadThreadFlag(int result)
{
    retire(Kind::Restore, result);
}

void FieldDataJob::retire(Kind kind, int result)
{
    if (!m_thread)
        return;
    disconnect(this, &FieldDataJob::sigStartThread, nullptr, nullptr);
    disconnect(this, &FieldDataJob::sigStartReadThread, nullptr, nullptr);
    disconnect(m_worker, nullptr, this, nullptr);
    // From here on the worker belongs to its thread, which deletes it.
    m_worker = nullptr;
    // The worker has answered and holds nothing of the GUI thread; the
    // thread ends once it has left the worker's slot.
    QThread* thread = m_thread;
    connect(thread, &QThread::finished, this, [this, kind, result] { finished(kind, result); },
            Qt::QueuedConnection);
    thread->quit();
}

void FieldDataJob::finished(Kind kind, int result)
{
    // QThread's destructor joins a thread that is still leaving finish().
    delete m_thread;
    m_thread = nullptr;
    emit busyChanged(false);
    if (kind == Kind::Save) {
        emit saveFinished(result);
        showPromptBox(dictText(result != 0 ? QStringLiteral("文件写入成功") : QStringLiteral("文件写入失败")));
    } else {
        emit restoreFinished(result);
        showPromptBox(dictText(FieldDataImport::readResultText(result)));
    }
}

void FieldDataJob::stop()
{
    if (!m_thread)
        return;
    QThread* thread = m_thread;
    disconnect(this, &FieldDataJob::sigStartThread, nullptr, nullptr);
    disconnect(this, &FieldDataJob::sigStartReadThread, nullptr, nullptr);
    disconnect(thread, &QThread::finished, this, nullptr);
    if (m_worker) {
        disconnect(m_worker, nullptr, this, nullptr);
        // Queued behind the job, so the worker finishes what it was given.
        QMetaObject::invokeMethod(m_worker, [thread] { thread->quit(); }, Qt::QueuedConnection);
    } else {
        thread->quit();
    }
    qDebug().noquote() << QStringLiteral("--->Field data job stopped before its end");
    // While it runs the worker may ask the GUI thread for its texts: serve
    // those calls until the thread has ended.
    QCoreApplication* app = QCoreApplication::instance();
    while (!thread->wait(10)) {
        if (app)
            QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
    }
    delete thread;
    m_thread = nullptr;
    m_worker = nullptr;
    emit busyChanged(false);
}
