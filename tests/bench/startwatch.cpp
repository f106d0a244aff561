// startwatch: starts a program on the X display of DISPLAY and prints the
// milliseconds from its start to the mapping of its first top-level window
// named <title>. Then asks that window to close (WM_DELETE_WINDOW) and
// waits for the program to end (terminated after 5 s). The program finds
// the moment it was started in UPSMONITOR_START_CLOCK_MS (CLOCK_MONOTONIC,
// milliseconds), so that its start-up marks count from the same moment.
// With STARTWATCH_SETTLE_MS set, the window is asked to close that many
// milliseconds after it mapped (time for its first paint).
//
//   startwatch <title> <timeout ms> <program> [arguments...]
//
// Exit code 0 with the time on standard output; 1 when no such window was
// mapped in time or the program ended first; 2 on bad arguments or no display.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A window gone between its map and our question must not end us.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

bool named(Display* display, Window window, const char* title)
{
    char* name = nullptr;
    const bool same = XFetchName(display, window, &name) && name && std::strcmp(name, title) == 0;
    if (name)
        XFree(name);
    return same;
}

bool waitExit(pid_t child, double timeoutMs)
{
    const double end = nowMs() + timeoutMs;
    while (nowMs() < end) {
        if (waitpid(child, nullptr, WNOHANG) == child)
            return true;
        usleep(10000);
    }
    return false;
}

void endProgram(Display* display, Window window, pid_t child)
{
    if (window) {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &close);
        XFlush(display);
        if (waitExit(child, 5000))
            return;
    }
    kill(child, SIGTERM);
    if (!waitExit(child, 3000)) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: startwatch <title> <timeout ms> <program> [arguments...]\n");
        return 2;
    }
    const char* title = argv[1];
    const double timeoutMs = std::atof(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "startwatch: no X display\n");
        return 2;
    }
    XSetErrorHandler(ignoreXError);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const double start = nowMs();
    const pid_t child = fork();
    if (child == 0) {
        // The program's start-up marks count from the same moment.
        char startText[64];
        std::snprintf(startText, sizeof startText, "%.3f", start);
        setenv("UPSMONITOR_START_CLOCK_MS", startText, 1);
        execvp(argv[3], argv + 3);
        std::_Exit(127);
    }
    if (child < 0) {
        std::perror("startwatch: fork");
        return 2;
    }

    Window mapped = 0;
    double at = 0;
    bool ended = false;
    while (!mapped) {
        const double left = start + timeoutMs - nowMs();
        if (waitpid(child, nullptr, WNOHANG) == child) {
            ended = true;
            break;
        }
        if (left <= 0)
            break;
        if (!XPending(display)) {
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, int(left < 50 ? left : 50));
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && named(display, event.xmap.window, title)) {
            at = nowMs();
            mapped = event.xmap.window;
        }
    }
    if (!ended) {
        // Time for the program's first paint, which follows the mapping.
        const char* settle = std::getenv("STARTWATCH_SETTLE_MS");
        if (mapped && settle)
            usleep(useconds_t(std::atof(settle) * 1000));
        endProgram(display, mapped, child);
    }
    XCloseDisplay(display);
    if (!mapped) {
        std::fprintf(stderr, "startwatch: no window \"%s\" mapped\n", title);
        return 1;
    }
    std::printf("%.1f\n", at - start);
    return 0;
}
