// SPDX-License-Identifier: GPL-3.0-or-later
// Time from a program's start to its first picture on the X screen, watched
// from outside as a player's eyes would: the first window it maps, once any
// of fifteen rows spread over it shows more than one colour. The game, the
// barest Xlib window and DOSBox are all measured so.
//   first_picture [--timeout SECONDS] COMMAND [ARGS...]
// Prints the milliseconds from just before the program is started, then
// ends it. Needs DISPLAY (bench/at_rest.sh starts Xvfb).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool showsAPicture(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.width < 2 ||
        attributes.height < 2 || attributes.map_state != IsViewable) {
        return false;
    }
    constexpr int rows = 7;
    for (int i = 1; i <= rows; ++i) {
        const int y = attributes.height * i / (rows + 1);
        XImage* row = XGetImage(display, window, 0, y, attributes.width, 1, AllPlanes, ZPixmap);
        if (row == nullptr) continue;
        const unsigned long first = XGetPixel(row, 0, 0);
        bool two = false;
        for (int x = 1; x < attributes.width && !two; ++x)
            two = XGetPixel(row, x, 0) != first;
        XDestroyImage(row);
        if (two) return true;
    }
    return false;
}

// Nothing of Xlib's own complaints: a window may vanish while it is looked at.
int ignoreErrors(Display* /*display*/, XErrorEvent* /*error*/) {
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    double timeout_s = 20;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--timeout") == 0) {
        timeout_s = std::atof(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: first_picture [--timeout SECONDS] COMMAND [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "first_picture: no X display\n");
        return 1;
    }
    XSetErrorHandler(&ignoreErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const auto started = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // What the program says is not the measurement's.
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execvp(argv[first], argv + first);
        _exit(127);
    }
    // Every window mapped is looked at: a program may map a small one of no
    // picture first (an icon's, an input method's).
    std::vector<Window> mapped;
    double ms = -1;
    bool ended = false;
    while (ms < 0 && !ended && Clock::now() - started < std::chrono::duration<double>(timeout_s)) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify) mapped.push_back(event.xmap.window);
        }
        for (const Window w : mapped) {
            if (showsAPicture(display, w)) {
                ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
                break;
            }
        }
        ended = waitpid(child, nullptr, WNOHANG) == child;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!ended) {
        kill(child, SIGTERM);
        for (int i = 0; i < 100 && waitpid(child, nullptr, WNOHANG) != child; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    if (ms < 0) {
        std::fprintf(stderr, "first_picture: %s showed no picture\n", argv[first]);
        return 1;
    }
    std::printf("%.1f\n", ms);
    return 0;
}
