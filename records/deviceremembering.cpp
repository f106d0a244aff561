/*
 * Hands device records to a generatereportthread worker that lives on its own thread. The first
 * record creates both, and queued connections carry each record to the worker and each outcome
 * back as deviceRemembered or deviceNotRemembered. stop() queues the thread's quit behind the
 * records already sent and waits for it. The destructor stops first, then deletes the worker and
 * then the thread.
 */
#include "records/deviceremembering.h"

#include "records/generatereportthread.h"

#include <QDebug>
#include <QMetaObject>
#include <QThread>

DeviceRememberer::DeviceRememberer(QObject* parent) : QObject(parent)
{
    // A queued call carries a copy of the record, also from a signal that
    // passes it by reference.
    qRegisterMetaType<EXmlParser::DeviceBaseInfo>("EXmlParser::DeviceBaseInfo");
    qRegisterMetaType<EXmlParser::DeviceBaseInfo>("EXmlParser::DeviceBaseInfo&");
    // Registered so that an IniFile::Refusal can travel through a queued connection.
    qRegisterMetaType<IniFile::Refusal>();
}

DeviceRememberer::~DeviceRememberer()
{
    stop();
    delete m_worker;
    delete m_thread;
}

void DeviceRememberer::rememberDevice(const EXmlParser::DeviceBaseInfo& record)
{
    if (!m_worker) {
        m_worker = new generatereportthread;
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("DeviceRememberer"));
        m_worker->moveToThread(m_thread);
        connect(this, &DeviceRememberer::saveResConnThread, m_worker, &generatereportthread::saveResSetting,
                Qt::QueuedConnection);
        connect(m_worker, &generatereportthread::saveResConnSuccess, this, &DeviceRememberer::deviceRemembered,
                Qt::QueuedConnection);
        connect(m_worker, &generatereportthread::saveResConnRefused, this, &DeviceRememberer::deviceNotRemembered,
                Qt::QueuedConnection);
    }
    // A stopped thread is started again, so records may still follow a stop().
    if (!m_thread->isRunning())
        m_thread->start();
    qDebug().noquote() << QStringLiteral("--->Remember device ") + record.Name;
    emit saveResConnThread(record);
}

void DeviceRememberer::stop()
{
    if (!m_thread || !m_thread->isRunning())
        return;
    // Queued behind every record given so far, so each of them is written.
    QThread* thread = m_thread;
    QMetaObject::invokeMethod(m_worker, [thread] { thread->quit(); }, Qt::QueuedConnection);
    m_thread->wait();
}
