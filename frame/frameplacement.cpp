/*
 * Pure geometry for placing a frame: centredPoint works from sizes alone, and fitInArea clamps the
 * result into the available area.
 */
#include "frame/frameplacement.h"

#include <algorithm>

namespace FramePlacement {

QPoint centredPoint(bool overMaximisedMain, const QSize& mainSize, const QSize& pageSize, const QSize& areaSize)
{
    if (overMaximisedMain)
        return {(mainSize.width() - pageSize.width() - 20) / 2, (mainSize.height() - pageSize.height() - 123) / 2};
    return {(areaSize.width() - pageSize.width() - 10) / 2, (areaSize.height() - pageSize.height() - 113) / 2};
}

QRect fitInArea(const QPoint& wanted, const QSize& frameSize, const QRect& area)
{
    if (area.isEmpty())
        return {wanted, frameSize};
    // With an area of (0, 0, 1920, 1040) and a frame of 650 x 610, a wanted point of (1500, -30)
    // becomes (1270, 0); a frame wider than the area gets x = area.left().
    const int x = std::max(area.left(), std::min(wanted.x(), area.left() + area.width() - frameSize.width()));
    const int y = std::max(area.top(), std::min(wanted.y(), area.top() + area.height() - frameSize.height()));
    return {QPoint(x, y), frameSize};
}

} // namespace FramePlacement
