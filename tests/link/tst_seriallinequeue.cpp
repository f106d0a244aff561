// The order in which one serial line takes its requests, on a clock of the
// test's own: real-time first, periodic ones shared out by device, and a
// periodic request let through after it waited the periodic wait behind
// real-time ones.

#include "link/seriallinequeue.h"

#include <QtTest>

using ModbusProtocal::ModbTaskStruct;

namespace {

ModbTaskStruct request(const QString& device, int startReg)
{
    ModbTaskStruct task;
    task.deviceName = device;
    task.funcCode = 3;
    task.startReg = quint16(startReg);
    return task;
}

// "<device><first register>" of each request as taken, until the queue is empty.
QStringList drain(SerialLineQueue& queue)
{
    QStringList taken;
    ModbTaskStruct task;
    while (queue.take(task))
        taken << task.deviceName + QString::number(task.startReg);
    return taken;
}

} // namespace

class TestSerialLineQueue : public QObject
{
    Q_OBJECT
    qint64 m_now = 0;

    SerialLineQueue queue()
    {
        SerialLineQueue q;
        q.setClock([this] { return m_now; });
        return q;
    }

private slots:
    void init() { m_now = 1000; }

    void emptyQueueGivesNothing()
    {
        SerialLineQueue q = queue();
        ModbTaskStruct task;
        QVERIFY(!q.take(task));
        QVERIFY(q.isEmpty());
        QVERIFY(!q.periodicTurn());
    }

    // Each device's requests keep their order; the device served longest
    // ago goes next, one never served before all others (in queue order).
    void periodicSharedOutByDevice_data()
    {
        QTest::addColumn<QStringList>("queued"); // "<device><register>"
        QTest::addColumn<QStringList>("taken");
        QTest::newRow("one device keeps its order") << QStringList{"a1", "a2", "a3"} << QStringList{"a1", "a2", "a3"};
        QTest::newRow("a backlog does not hold up another device")
            << QStringList{"a1", "a2", "a3", "a4", "b1", "b2"} << QStringList{"a1", "b1", "a2", "b2", "a3", "a4"};
        QTest::newRow("three devices in turn")
            << QStringList{"a1", "a2", "a3", "b1", "c1", "c2"} << QStringList{"a1", "b1", "c1", "a2", "c2", "a3"};
    }
    void periodicSharedOutByDevice()
    {
        QFETCH(QStringList, queued);
        QFETCH(QStringList, taken);
        SerialLineQueue q = queue();
        for (const QString& r : queued)
            q.add(request(r.left(1), r.mid(1).toInt()), true);
        QCOMPARE(drain(q), taken);
    }

    // The favoured device ("f") and the others take turns while both wait;
    // whichever alone waits takes every turn; the others are shared out by
    // device among themselves.
    void favouredDeviceTakesEveryOtherTurn_data()
    {
        QTest::addColumn<QStringList>("queued"); // "<device><register>"
        QTest::addColumn<QStringList>("taken");
        QTest::newRow("behind the backlogs of two others")
            << QStringList{"a1", "a2", "b1", "b2", "f1", "f2", "f3"}
            << QStringList{"f1", "a1", "f2", "b1", "f3", "a2", "b2"};
        QTest::newRow("alone") << QStringList{"f1", "f2", "f3"} << QStringList{"f1", "f2", "f3"};
        QTest::newRow("none of its own") << QStringList{"a1", "a2", "b1"} << QStringList{"a1", "b1", "a2"};
        QTest::newRow("ten others") << QStringList{"a1", "b1", "c1", "d1", "e1", "g1", "h1", "i1", "j1", "k1", "f1", "f2"}
                                    << QStringList{"f1", "a1", "f2", "b1", "c1", "d1", "e1", "g1", "h1", "i1", "j1", "k1"};
    }
    void favouredDeviceTakesEveryOtherTurn()
    {
        QFETCH(QStringList, queued);
        QFETCH(QStringList, taken);
        SerialLineQueue q = queue();
        q.setFavoured("f");
        for (const QString& r : queued)
            q.add(request(r.left(1), r.mid(1).toInt()), true);
        QCOMPARE(drain(q), taken);
    }

    // The turns carry on over what comes later: after one of the favoured
    // device's requests another device's goes first, and the other way
    // round; a favoured device that changes takes its turns from then on.
    void favouredTurnsCarryOn()
    {
        SerialLineQueue q = queue();
        q.setFavoured("f");
        q.add(request("f", 1), true);
        ModbTaskStruct task;
        QVERIFY(q.take(task));
        q.add(request("f", 2), true);
        q.add(request("a", 1), true);
        QCOMPARE(drain(q), (QStringList{"a1", "f2"}));
        q.add(request("a", 2), true);
        q.add(request("f", 3), true);
        q.add(request("b", 1), true);
        QCOMPARE(drain(q), (QStringList{"b1", "f3", "a2"}));

        q.setFavoured("b");
        for (const QString& r : {"f4", "f5", "b2", "b3"})
            q.add(request(QString(r).left(1), QString(r).mid(1).toInt()), true);
        QCOMPARE(drain(q), (QStringList{"b2", "f4", "b3", "f5"}));
        QCOMPARE(q.favoured(), QString("b"));
    }

    // A leading request goes before its device's waiting ones, not before
    // another device's turn; a device with none waiting gets it at the end.
    void leadingGoesFirstOfItsDevice()
    {
        SerialLineQueue q = queue();
        q.setFavoured("f");
        for (const QString& r : {"f1", "f2", "a1", "a2"})
            q.add(request(QString(r).left(1), QString(r).mid(1).toInt()), true);
        ModbTaskStruct task;
        QVERIFY(q.take(task)); // f1
        q.addLeading(request("f", 9));
        q.addLeading(request("b", 5));
        QCOMPARE(drain(q), (QStringList{"a1", "f9", "b5", "f2", "a2"}));
        q.addLeading(request("a", 3));
        QCOMPARE(drain(q), QStringList{"a3"});
    }

    // A periodic request that asks something is found; a real-time one is not.
    void containsPeriodic()
    {
        SerialLineQueue q = queue();
        q.add(request("a", 1), true);
        q.add(request("a", 2), false);
        auto asks = [](int reg) { return [reg](const ModbTaskStruct& t) { return t.startReg == reg; }; };
        QVERIFY(q.containsPeriodic(asks(1)));
        QVERIFY(!q.containsPeriodic(asks(2)));
        QVERIFY(q.contains(asks(2)));
    }

    // The turns carry on over what is added later: a device just served
    // waits behind one that was not.
    void servedDeviceWaitsItsTurn()
    {
        SerialLineQueue q = queue();
        q.add(request("a", 1), true);
        q.add(request("b", 1), true);
        ModbTaskStruct task;
        QVERIFY(q.take(task)); // a1
        QVERIFY(q.take(task)); // b1
        q.add(request("b", 2), true);
        q.add(request("a", 2), true);
        QCOMPARE(drain(q), (QStringList{"a2", "b2"}));
    }

    void realTimeFirst()
    {
        SerialLineQueue q = queue();
        q.add(request("a", 1), true);
        q.add(request("b", 7), false);
        q.add(request("a", 2), true);
        q.add(request("b", 8), false);
        QCOMPARE(q.realTimeCount(), 2);
        QCOMPARE(q.periodicCount(), 2);
        QCOMPARE(drain(q), (QStringList{"b7", "b8", "a1", "a2"}));
    }

    // A download's chain of real-time requests lets one periodic request
    // through once periodic ones have waited the periodic wait, then the
    // wait counts again.
    void periodicLetThroughAfterItsWait()
    {
        SerialLineQueue q = queue();
        q.add(request("a", 1), true);
        q.add(request("b", 1), true);
        ModbTaskStruct task;
        for (int i = 0; i < 3; ++i) {
            q.add(request("d", 100 + i), false);
            QVERIFY(q.take(task));
            QCOMPARE(task.deviceName, QString("d"));
            m_now += SerialLineQueue::kPeriodicWaitMs / 3 - 1;
        }
        q.add(request("d", 103), false);
        m_now += 3;
        QVERIFY(q.periodicTurn());
        QVERIFY(q.take(task));
        QCOMPARE(task.deviceName + QString::number(task.startReg), QString("a1"));
        // The wait starts again: the download goes on.
        QVERIFY(!q.periodicTurn());
        QVERIFY(q.take(task));
        QCOMPARE(task.startReg, quint16(103));
        q.add(request("d", 104), false);
        m_now += SerialLineQueue::kPeriodicWaitMs;
        QVERIFY(q.take(task));
        QCOMPARE(task.deviceName + QString::number(task.startReg), QString("b1"));
        QCOMPARE(drain(q), QStringList{"d104"});
    }

    // A download whose every request keeps the line `blockMs` (a long block
    // on a slow line): its turns come every periodic wait all the same, the
    // block on the line at the due moment delays that turn only. After a
    // turn taken very late the next one waits at least half the wait.
    void letThroughKeepsItsPace_data()
    {
        QTest::addColumn<int>("blockMs");
        QTest::addColumn<int>("turns"); // in a minute: due at 6, 12 ... 54 s
        QTest::addColumn<int>("shortestGapMs");
        QTest::newRow("9600 baud, 150 ms blocks") << 150 << 9 << 6000 - 150;
        // Counted from each take, a turn came every 7.8 s: 7 in a minute.
        QTest::newRow("1200 baud, 2600 ms blocks") << 2600 << 9 << 6000 - 2600;
        QTest::newRow("blocks longer than the wait") << 7000 << 8 << int(SerialLineQueue::kPeriodicWaitMs / 2);
    }
    void letThroughKeepsItsPace()
    {
        QFETCH(int, blockMs);
        QFETCH(int, turns);
        QFETCH(int, shortestGapMs);
        SerialLineQueue q = queue();
        const qint64 start = m_now;
        for (int i = 0; i < 100; ++i)
            q.add(request("a", i), true);
        QList<qint64> taken; // when periodic requests were taken
        ModbTaskStruct task;
        while (m_now - start < 60000) {
            q.add(request("d", 1), false);
            QVERIFY(q.take(task));
            if (task.deviceName == QLatin1String("a"))
                taken << m_now;
            m_now += blockMs; // the request keeps the line
        }
        QCOMPARE(taken.size(), turns);
        for (int i = 1; i < taken.size(); ++i)
            QVERIFY2(taken.at(i) - taken.at(i - 1) >= shortestGapMs, qPrintable(QString::number(i)));
    }

    // The wait counts from the first periodic request that came to an
    // empty periodic queue, not from an older one taken long ago.
    void waitCountsFromTheFirstWaitingRequest()
    {
        SerialLineQueue q = queue();
        q.add(request("a", 1), true);
        ModbTaskStruct task;
        QVERIFY(q.take(task));
        m_now += 10 * SerialLineQueue::kPeriodicWaitMs;
        q.add(request("d", 100), false);
        q.add(request("a", 2), true);
        QVERIFY(!q.periodicTurn());
        m_now += SerialLineQueue::kPeriodicWaitMs;
        QVERIFY(q.periodicTurn());
        // Emptied by a removal, the periodic queue waits afresh.
        q.removeIf([](const ModbTaskStruct& t) { return t.deviceName == QLatin1String("a"); });
        q.add(request("b", 1), true);
        QVERIFY(!q.periodicTurn());
    }

    void countsAndRemoval()
    {
        SerialLineQueue q = queue();
        q.add(request("a", 1), true);
        q.add(request("a", 2), false);
        q.add(request("b", 1), true);
        q.add(request("a", 3), true);
        QCOMPARE(q.periodicCountOf("a"), 2);
        QCOMPARE(q.countOf("a"), 3);
        QCOMPARE(q.periodicCountOf("c"), 0);
        auto startsAt = [](int reg) { return [reg](const ModbTaskStruct& t) { return t.startReg == reg; }; };
        QVERIFY(q.contains(startsAt(2)));
        QVERIFY(!q.contains(startsAt(4)));
        const QList<ModbTaskStruct> dropped = q.removeIf(startsAt(1));
        QCOMPARE(dropped.size(), 2);
        QCOMPARE(dropped.at(0).deviceName, QString("a"));
        QCOMPARE(dropped.at(1).deviceName, QString("b"));
        QCOMPARE(q.countOf("a"), 2);
        QCOMPARE(q.countOf("b"), 0);
        q.clearRealTime();
        QCOMPARE(q.realTimeCount(), 0);
        QCOMPARE(q.periodicCount(), 1);
        q.clearPeriodic();
        QVERIFY(q.isEmpty());
    }

    // A device's periodic requests go; its real-time ones and other
    // devices' requests stay. Clearing gives what was queued.
    void deviceClearsItsOwnPolls()
    {
        SerialLineQueue q = queue();
        q.add(request("a", 1), true);
        q.add(request("b", 1), true);
        q.add(request("a", 2), false);
        q.add(request("a", 3), true);
        q.clearPeriodicOf("a");
        QCOMPARE(q.periodicCountOf("a"), 0);
        QCOMPARE(q.countOf("a"), 1);
        QCOMPARE(q.countOf("b"), 1);
        const QList<ModbTaskStruct> dropped = q.clear();
        QCOMPARE(dropped.size(), 2);
        QVERIFY(q.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestSerialLineQueue)
#include "tst_seriallinequeue.moc"
