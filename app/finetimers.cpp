/*
 * Sets and reads the calling thread's timer slack through prctl on Linux; elsewhere neither has
 * any effect.
 */
#include "app/finetimers.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

void askForFineTimers()
{
#ifdef __linux__
    constexpr unsigned long kSlackNs = 50000;
    prctl(PR_SET_TIMERSLACK, kSlackNs, 0, 0, 0);
#endif
}

long long currentTimerSlackNs()
{
#ifdef __linux__
    const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    return slack < 0 ? -1 : slack;
#else
    return -1;
#endif
}
