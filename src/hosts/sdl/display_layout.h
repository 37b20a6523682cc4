// SPDX-License-Identifier: GPL-3.0-or-later
// Where the 320 x 200 picture goes in a window: the largest whole multiple that
// fits, centred, black bars around it.
#pragma once

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Height of the picture for a width of 320: 200, or 240 stretched to 4:3.
int pictureHeight(bool aspect);

// The picture's place in an output of w x h pixels. Smaller than one multiple,
// it is shrunk to fit, keeping its shape.
PixelRect pictureRect(int w, int h, bool aspect);

// The largest multiple that fits in w x h pixels, at least 1.
int largestScale(int w, int h, bool aspect);

// The window scale when none is asked for: the largest multiple that fits in
// about 85 % of the desktop, at least 1.
int defaultScale(int desktopW, int desktopH, bool aspect);
