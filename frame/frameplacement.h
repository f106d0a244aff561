#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a page frame opens on the screen.
//
// A frame is first centred: over the main window when that is maximised,
// else over the available area of its screen; the point is made from the
// sizes alone (a frame taller than the main window gets a point above it).
// The frame is then fitted into the available area: no wider and no higher
// than the area, and moved the least that puts it wholly inside, so its
// title bar (and with it the only handle a frameless window has) is always
// on the screen. An empty area (no screen known) leaves the frame as wanted.
namespace FramePlacement {

// The centred point: (mainW - pageW - 20) / 2, (mainH - pageH - 123) / 2
// over a maximised main window, else (areaW - pageW - 10) / 2,
// (areaH - pageH - 113) / 2; integer divisions truncating towards zero.
QPoint centredPoint(bool overMaximisedMain, const QSize& mainSize, const QSize& pageSize, const QSize& areaSize);

// The frame's geometry: its size bounded by the area's, at `wanted` moved
// into the area (the top-left edge wins when the frame is as large as the
// area).
QRect fitInArea(const QPoint& wanted, const QSize& frameSize, const QRect& area);

} // namespace FramePlacement
