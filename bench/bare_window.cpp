// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of a first frame: the barest window Xlib can show, as large as
// the game's, with a picture in it, and nothing else. bench/first_picture
// times it from outside exactly as it times the game.
//   bare_window      (shows its window until it is killed)
#include <X11/Xlib.h>
#include <unistd.h>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const int screen = DefaultScreen(display);
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 960, 600, 0,
                            BlackPixel(display, screen), BlackPixel(display, screen));
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, WhitePixel(display, screen));
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != Expose) continue;
        // White stripes down the black, so that every row first_picture
        // looks at shows two colours.
        for (int x = 0; x < 960; x += 16)
            XFillRectangle(display, window, gc, x, 0, 8, 600);
        XFlush(display);
    }
}
