#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a page frame opens on the screen.
//
// A frame is first centred: over the main window when that is maximised,
// else over the available area of its screen; the point is made from the
// sizes alone (a frame taller than the main window gets a point above it).
// The frame is then moved the least that puts it wholly inside the
// available area, so its title bar (and with it the only handle a
// frameless window has) is always on the screen. A frame larger than the
// area keeps its size (its page is not cut) and opens at the area's top or
// left edge, its title bar on the screen. An empty area (no screen known)
// leaves the frame where it was wanted.
namespace FramePlacement {

// The centred point: (mainW - pageW - 20) / 2, (mainH - pageH - 123) / 2
// over a maximised main window, else (areaW - pageW - 10) / 2,
// (areaH - pageH - 113) / 2; integer divisions truncating towards zero.
QPoint centredPoint(bool overMaximisedMain, const QSize& mainSize, const QSize& pageSize, const QSize& areaSize);

// The frame's geometry: its size, at `wanted` moved into the area (the
// top and left edges win where the frame is larger than the area).
QRect fitInArea(const QPoint& wanted, const QSize& frameSize, const QRect& area);

} // namespace FramePlacement
