// The turns of the serial background rounds without a screen: how many
// devices a round serves by the number connected, the round-robin order,
// the polled device using up its turn, a list that got shorter, and a
// round without connected devices.

#include "monitor/backgroundpollround.h"

#include <QtTest>

namespace {

QStringList keys(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("KV31(10-20kVA)_%1").arg(i, 5, 10, QChar('0'));
    return list;
}

} // namespace

class TestBackgroundPollRound : public QObject
{
    Q_OBJECT

private slots:
    void devicesPerRound_data()
    {
        QTest::addColumn<int>("connected");
        QTest::addColumn<int>("turns");
        for (const auto& c : {qMakePair(1, 1), qMakePair(5, 1), qMakePair(9, 1), qMakePair(10, 2), qMakePair(49, 2),
                              qMakePair(50, 3), qMakePair(60, 3), qMakePair(99, 3), qMakePair(100, 4),
                              qMakePair(150, 4), qMakePair(199, 4), qMakePair(200, 5), qMakePair(250, 5)})
            QTest::addRow("%d connected", c.first) << c.first << c.second;
    }
    // One round serves that many devices, the next ones in list order; after
    // n turns every device has had exactly one.
    void devicesPerRound()
    {
        QFETCH(int, connected);
        QFETCH(int, turns);
        QCOMPARE(BackgroundPollRound::devicesPerRound(connected), turns);
        const QStringList list = keys(connected);
        BackgroundPollRound round;
        QCOMPARE(round.perRound(), 1);
        QStringList served;
        while (served.size() < connected) {
            const QStringList taken = round.take(list);
            QCOMPARE(taken.size(), turns);
            QCOMPARE(round.perRound(), turns);
            served << taken;
        }
        QCOMPARE(served.mid(0, connected), list);
        // then it starts again at the first device
        QCOMPARE(served.mid(connected), list.mid(0, served.size() - connected));
    }

    // Three connected devices, the second one polled: the caller serves the
    // other two, each every third round; the polled one's turn is used up.
    void polledDeviceUsesUpItsTurn()
    {
        const QStringList list{"A", "B", "C"};
        const QString polled = "B";
        BackgroundPollRound round;
        QStringList perRound;
        for (int i = 0; i < 9; ++i) {
            const QStringList taken = round.take(list);
            QCOMPARE(taken.size(), 1);
            perRound << (taken.first() == polled ? QString("-") : taken.first());
        }
        QCOMPARE(perRound, QStringList({"A", "-", "C", "A", "-", "C", "A", "-", "C"}));
        QCOMPARE(round.rounds(), 9);
    }

    // The list got shorter than the cursor: the round starts at the first
    // device; a longer list goes on where the cursor stands.
    void listChangesBetweenRounds()
    {
        BackgroundPollRound round;
        const QStringList five = keys(5);
        for (int i = 0; i < 4; ++i)
            round.take(five);
        QCOMPARE(round.cursor(), 4);
        QCOMPARE(round.take(five.mid(0, 3)), QStringList{five.at(0)});
        QCOMPARE(round.take(keys(12)), (QStringList{five.at(1), five.at(2)}));
        QCOMPARE(round.cursor(), 3);
    }

    // No connected device: no turn, nothing of the round changes.
    void noConnectedDevice()
    {
        BackgroundPollRound round;
        round.take(keys(60));
        QVERIFY(round.take({}).isEmpty());
        QCOMPARE(round.cursor(), 3);
        QCOMPARE(round.perRound(), 3);
        QCOMPARE(round.rounds(), 1);
    }
};

QTEST_GUILESS_MAIN(TestBackgroundPollRound)
#include "tst_backgroundpollround.moc"
