#include "app/filesizesignal.h"

#include <csignal>

namespace {

// The write that raised the signal fails with EFBIG; nothing else is done.
void onFileSizeSignal(int)
{
}

} // namespace

void catchFileSizeSignal()
{
    struct sigaction action {};
    action.sa_handler = onFileSizeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &action, nullptr);
}
