#pragma once

// Helpers of the tests that look at what a real X display shows: grabbing a
// window as the X server holds it (saved under "screenshots/" of the working
// folder, or under UPS_SCREENSHOT_DIR) and counting pixels of a colour.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QtTest>

#include <cmath>

inline QString screenshotFolder()
{
    const QString folder = qEnvironmentVariableIsEmpty("UPS_SCREENSHOT_DIR")
                               ? QDir::currentPath() + "/screenshots"
                               : qEnvironmentVariable("UPS_SCREENSHOT_DIR");
    QDir().mkpath(folder);
    return folder;
}

// The window as the X server holds it.
inline QImage grabFromDisplay(QWidget* window, const QString& name)
{
    QCoreApplication::processEvents();
    QTest::qWait(50);
    const QImage image = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    image.save(screenshotFolder() + "/" + name + ".png");
    return image;
}

// Pixels of a colour (within a small tolerance) inside a rectangle.
inline int countColour(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 24)
{
    int count = 0;
    const QRect box = area.intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c(image.pixel(x, y));
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance
                && std::abs(c.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

// Pixels of the curve colour "#00C4F7", also where a thin antialiased line
// blends it with the white behind.
inline int countCurvePixels(const QImage& image, const QRect& area)
{
    int count = 0;
    const QRect box = area.intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c(image.pixel(x, y));
            if (c.blue() - c.red() > 60 && c.green() - c.red() > 40)
                ++count;
        }
    }
    return count;
}

inline QRect areaOf(QWidget* child, QWidget* window)
{
    return QRect(child->mapTo(window, QPoint(0, 0)), child->size());
}

