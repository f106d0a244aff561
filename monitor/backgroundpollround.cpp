/*
 * Chooses who gets a turn in each background round: devicesPerRound maps the connected count to a
 * turn count, and take() moves a cursor that is kept between rounds round-robin over the keys.
 */
#include "monitor/backgroundpollround.h"

int BackgroundPollRound::devicesPerRound(int connected)
{
    if (connected <= 9)
        return 1;
    if (connected <= 49)
        return 2;
    if (connected <= 99)
        return 3;
    if (connected <= 199)
        return 4;
    return 5;
}

QStringList BackgroundPollRound::take(const QStringList& connected)
{
    QStringList turns;
    const int count = connected.size();
    if (count == 0)
        return turns;
    m_perRound = devicesPerRound(count);
    for (int i = 0; i < m_perRound; ++i) {
        // The check runs before every turn, so both a shortened list and reaching the end
        // mid-round wrap to 0. For example, with 12 keys and the cursor at 11, two turns give keys
        // 11 and 0, leaving the cursor at 1.
        if (m_cursor >= count || m_cursor < 0)
            m_cursor = 0;
        turns << connected.at(m_cursor++);
    }
    ++m_rounds;
    return turns;
}
