// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/display_layout.h"

#include <algorithm>

#include "pc/host.h"

// Works out in whole pixels where the picture sits and which window scale to use, with one height
// rule behind both so that they agree on the shape.
int pictureHeight(bool aspect) {
    return aspect ? screenWidth * 3 / 4 : screenHeight;
}

PixelRect pictureRect(int w, int h, bool aspect) {
    const int ph = pictureHeight(aspect);
    int pw = screenWidth;
    // Division rounds down: 800 x 600 without aspect gives min(2, 3) = 2, so 640 x 400 at (80,
    // 100).
    const int scale = std::min(w / pw, h / ph);
    int rw = 0;
    int rh = 0;
    if (scale >= 1) {
        rw = pw * scale;
        rh = ph * scale;
    } else if (w * ph <= h * pw) {  // narrower than the picture's shape
        rw = std::max(w, 1);
        // A very narrow window would round to 0 here.
        rh = std::max(w * ph / pw, 1);
    } else {
        rh = std::max(h, 1);
        rw = std::max(h * pw / ph, 1);
    }
    return {(w - rw) / 2, (h - rh) / 2, rw, rh};
}

int largestScale(int w, int h, bool aspect) {
    return std::max(1, std::min(w / screenWidth, h / pictureHeight(aspect)));
}

int defaultScale(int desktopW, int desktopH, bool aspect) {
    return largestScale(desktopW * 85 / 100, desktopH * 85 / 100, aspect);
}
