/*
 * Logs the setting, record-download and fault-wave signals of the message bus for the setting and
 * record decoder tests, and installs a selected device row in AppContext. RecordBusLog connects
 * every handler through one helper when it is built and disconnects them all when destroyed.
 * events and threads grow in step, one entry each per signal, and tests pick out one kind with
 * only(). SelectedDevice makes its own list item the context's current item for as long as it
 * lives.
 */
#pragma once

// Helpers of the setting and record decoder tests: a log of the bus
// signals these decoders emit, and a selected device-list item.

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "decode/downloadflags.h"

#include <QList>
#include <QListWidgetItem>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QThread>

// Every setting and record signal, one text each, with the thread it came in.
class RecordBusLog
{
public:
    RecordBusLog()
    {
        // The helper connects one bus signal to a slot and keeps the handle for the destructor.
        // Its generic parameters let each pair keep its own signature.
        auto on = [this](auto signal, auto slot) { m_connections << QObject::connect(bus(), signal, slot); };
        on(&CMessageBus::sigSettingDataParser, [this](QString d) { add("setting|" + d); });
        on(&CMessageBus::sigBattSetGetRateVlotVal,
           [this](QString d, QStringList v) { add("rated|" + d + "|" + v.join(",")); });
        on(&CMessageBus::sigSysConfig321_329, [this](QString d, QStringList v) { add("sysconfig|" + d + "|" + v.join(",")); });
        on(&CMessageBus::sigUpsUnclockParser, [this](QString d, uint16 v) { add("lock|" + d + "|" + QString::number(v)); });
        on(&CMessageBus::sigTriggerControlParser, [this](QString d) { add("trigger|" + d); });
        // Each write shows as register x count = values, for example "301x2=1,0", and several
        // writes are joined with ';'.
        on(&CMessageBus::sigChangedSettingData, [this](QString d, EXmlParser::WriteReginfoListType writes) {
            QStringList texts;
            for (const auto& w : writes)
                texts << QStringLiteral("%1x%2=%3").arg(w.registerIndex).arg(w.registerCount).arg(w.values.join(","));
            add("write|" + d + "|" + texts.join(";"));
        });
        // A trailing '?' marks the request signals (history?, scode?, wave?, mark?, debug?), so a
        // finish event and its request have different prefixes.
        on(&CMessageBus::sigHistoryRecordDownload, [this](QString d, int n) { add(QStringLiteral("history?|%1|%2").arg(d).arg(n)); });
        on(&CMessageBus::sigHistoryRecordDownloadFinish,
           [this](QString d, int n) { add(QStringLiteral("history|%1|%2").arg(d).arg(n)); });
        on(&CMessageBus::sigScodeRecordDownload, [this](QString d, int n) { add(QStringLiteral("scode?|%1|%2").arg(d).arg(n)); });
        on(&CMessageBus::sigScodeRecordDownloadFinish,
           [this](QString d, int n) { add(QStringLiteral("scode|%1|%2").arg(d).arg(n)); });
        on(&CMessageBus::sigGetFaultWave,
           [this](QString d, int s, QString t) { add(QStringLiteral("wave?|%1|%2|%3").arg(d).arg(s).arg(t)); });
        on(&CMessageBus::sigGetFaultMark,
           [this](QString d, int s, QString t) { add(QStringLiteral("mark?|%1|%2|%3").arg(d).arg(s).arg(t)); });
        on(&CMessageBus::sigGetFaultDebug, [this](QString d, int s) { add(QStringLiteral("debug?|%1|%2").arg(d).arg(s)); });
        // Logged as done/total, for example "progress|dev|3/10".
        on(&CMessageBus::sigFaultDataProcess,
           [this](QString d, int b, int n) { add(QStringLiteral("progress|%1|%2/%3").arg(d).arg(b).arg(n)); });
        on(&CMessageBus::sigFaultWaveDataFinish,
           [this](QString d, EXmlParser::DeviceBaseInfo, EXmlParser::FaultWaveInfo w) {
               // Only the sizes of the wave data and of the fault marks are logged; the base info
               // argument is ignored.
               add(QStringLiteral("wave|%1|%2|%3").arg(d).arg(w.waveData.size()).arg(w.faultMark.size()));
           });
        on(&CMessageBus::sigFaultDebugDataFinish, [this](QString d, QList<int>& v) {
            add(QStringLiteral("debug|%1|%2").arg(d).arg(v.size()));
            // The values come by reference and are copied, so they stay readable after the emit.
            debugValues = v;
        });
        on(&CMessageBus::sigClearFaultWaveFinish, [this](QString d) { add("cleared|" + d); });
        on(&CMessageBus::sigGetVertifyModuleID, [this](QString d) { add("module|" + d); });
    }
    ~RecordBusLog()
    {
        for (const auto& c : m_connections)
            QObject::disconnect(c);
    }

    // Public and unlocked; each event and its thread share an index.
    QStringList events;
    QList<QThread*> threads;
    QList<int> debugValues;

    // The events that begin with `prefix`.
    QStringList only(const QString& prefix) const
    {
        // This is a plain prefix match, so only("wave") also returns the "wave?" events; a prefix
        // ending in '|' separates them.
        QStringList list;
        for (const QString& e : events)
            if (e.startsWith(prefix))
                list << e;
        return list;
    }
    void clear()
    {
        events.clear();
        threads.clear();
    }

private:
    static CMessageBus* bus() { return AppContext::instance().messageBus(); }
    // The append takes no lock, so signals must arrive in one thread at a time.
    void add(const QString& event)
    {
        events << event;
        threads << QThread::currentThread();
    }

    QList<QMetaObject::Connection> m_connections;
};

// A device-list row of a device in a connection state, made the selected one
// while the object lives.
class SelectedDevice
{
public:
    SelectedDevice(const QString& device, const QString& state)
    {
        // Roles 200 and 205 carry the device name and its connection state for whatever reads the
        // current item.
        m_item.setData(200, device);
        m_item.setData(205, state);
        // The context is given a pointer to m_item, so this object must stay alive and in place
        // until its destructor clears it.
        AppContext::instance().setCurrentItem(&m_item);
    }
    ~SelectedDevice() { AppContext::instance().clearCurrentItem(); }

private:
    QListWidgetItem m_item;
};
