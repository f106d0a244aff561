#pragma once

#include <QString>
#include <QStringList>

// The turns of the serial background rounds: which connected devices get
// their short read set queued in one round.
//
// A round takes the keys of the connected devices in list order and hands
// out the next few turns, round-robin from where the last round stopped:
// one turn for up to 9 connected devices, two up to 49, three up to 99,
// four up to 199, five from 200 on. A cursor that stands at or beyond the
// end of the list (the list got shorter) starts again at the first key.
// The polled device is among the keys: its turn is used up like any other,
// the caller gives it nothing (its own poll timer reads it).
//
// The device list runs a round after each tick of the polled device and,
// while no tick comes, every kRoundIntervalMs (and, with a round of its
// own, over the devices of the other lines after a tick that found its
// line too full). A turn queues the device's read set unless its last set
// still waits on the link (PeriodAndRealTimeTaskMgr::pollDeviceInfo); a
// skipped turn is used up all the same, so the order of the turns never
// changes. A round over no connected device hands out no turn and leaves
// the cursor and the turns per round as they were.
class BackgroundPollRound
{
public:
    static constexpr int kRoundIntervalMs = 4000;

    // The turns of one round with `connected` connected devices (1 to 5;
    // 1 for none).
    static int devicesPerRound(int connected);

    // One round: the keys whose turn it is, in turn order (a key appears
    // more than once only when the round has more turns than keys).
    QStringList take(const QStringList& connected);

    int cursor() const { return m_cursor; }
    // The turns of the last round that had connected devices (1 at start).
    int perRound() const { return m_perRound; }
    // Rounds that handed out turns.
    int rounds() const { return m_rounds; }

private:
    int m_cursor = 0;
    int m_perRound = 1;
    int m_rounds = 0;
};
