#pragma once

// Helpers of the flow chart tests: pipe looks as short codes, scenes
// rendered into images and the colours counted along a stretch of a pipe.

#include "flowchart/flowchartrules.h"
#include "flowchart/graphicsscenemgr.h"
#include "flowchart/pipelineitem.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTableWidget>

// A pipe's look as four letters: A(ctive) or I(dle), G(reen) or R(ed) flow
// colour, > forward or < backward, ^ raised or _ lowered (the same code as
// the rule tests use for their records).
inline QString pipeCode(const PipeLineItem* pipe)
{
    return QString(pipe->isActive() ? 'A' : 'I') + (pipe->flowColor() == QColor(Qt::red) ? 'R' : 'G') +
           (pipe->direction() == 1 ? '>' : '<') + (pipe->zValue() == FlowChartRules::kRaisedPipeZ ? '^' : '_');
}

// "kind=code" of every pipe of the scene, in order.
inline QString describePipes(const GraphicsSceneMgr* scene)
{
    QStringList parts;
    for (const PipeLineItem* pipe : scene->pipeItems())
        parts << QStringLiteral("%1=%2").arg(pipe->getKind()).arg(pipeCode(pipe));
    return parts.join(' ');
}

// The kinds of the scene's pipes, in order.
inline QList<int> pipeKinds(const GraphicsSceneMgr* scene)
{
    QList<int> kinds;
    for (const PipeLineItem* pipe : scene->pipeItems())
        kinds << pipe->getKind();
    return kinds;
}

// The scene rectangle `source` drawn 1:1 on white.
inline QImage renderScene(QGraphicsScene* scene, const QRectF& source)
{
    QImage image(source.size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    scene->render(&painter, QRectF(QPointF(0, 0), source.size()), source);
    return image;
}

// How many pixels of a stretch show the flow colours and the pipe's grey.
struct PipeColours {
    int green = 0;
    int red = 0;
    int grey = 0;
    int other = 0;
};

inline PipeColours classifyPixel(const QColor& c, PipeColours counts = {})
{
    const int r = c.red(), g = c.green(), b = c.blue();
    if (g > 170 && r < 110 && b < 110)
        ++counts.green;
    else if (r > 170 && g < 110 && b < 110)
        ++counts.red;
    else if (qAbs(r - 0xA7) < 24 && qAbs(g - 0xAF) < 24 && qAbs(b - 0xB7) < 24)
        ++counts.grey;
    else
        ++counts.other;
    return counts;
}

// The colours of the pixels on the straight stretch from a to b (image
// coordinates, horizontal or vertical), both ends included.
inline PipeColours coloursAlong(const QImage& image, QPoint a, QPoint b)
{
    PipeColours counts;
    const int steps = qMax(qAbs(b.x() - a.x()), qAbs(b.y() - a.y()));
    for (int i = 0; i <= steps; ++i) {
        const int x = a.x() + (b.x() - a.x()) * i / qMax(steps, 1);
        const int y = a.y() + (b.y() - a.y()) * i / qMax(steps, 1);
        if (image.rect().contains(x, y))
            counts = classifyPixel(image.pixelColor(x, y), counts);
    }
    return counts;
}

// The pixels of the stretch as they are (to compare two pictures).
inline QList<QRgb> pixelsAlong(const QImage& image, QPoint a, QPoint b)
{
    QList<QRgb> pixels;
    const int steps = qMax(qAbs(b.x() - a.x()), qAbs(b.y() - a.y()));
    for (int i = 0; i <= steps; ++i) {
        const int x = a.x() + (b.x() - a.x()) * i / qMax(steps, 1);
        const int y = a.y() + (b.y() - a.y()) * i / qMax(steps, 1);
        pixels << (image.rect().contains(x, y) ? image.pixel(x, y) : 0);
    }
    return pixels;
}

// A voltage group of "register=value" items (and a current group before
// it, which the tables never show).
inline EXmlParser::VisualDataSection sectionOf(const QString& pairs, const QString& category = QStringLiteral("电压(V)"))
{
    EXmlParser::VisualDataSection section;
    EXmlParser::VisualDataGroup current;
    current.category = QStringLiteral("电流(A)");
    EXmlParser::RegisterValueInfo amp;
    amp.registerIndex = QStringLiteral("900");
    amp.value = QStringLiteral("9");
    current.items << amp;
    EXmlParser::VisualDataGroup voltage;
    voltage.category = category;
    for (const QString& pair : pairs.split(' ', Qt::SkipEmptyParts)) {
        EXmlParser::RegisterValueInfo item;
        item.registerIndex = pair.section('=', 0, 0);
        item.value = pair.section('=', 1);
        voltage.items << item;
    }
    section.groups << current << voltage;
    return section;
}

inline EXmlParser::DeviceRunInfo runInfoOf(const QString& mains, const QString& output, const QString& battery,
                        const QString& bypass = QString(), int runMode = 0)
{
    EXmlParser::DeviceRunInfo info;
    info.mainRoad = sectionOf(mains);
    info.output = sectionOf(output);
    info.battery = sectionOf(battery, QStringLiteral("电池电压(V)"));
    info.byPass = sectionOf(bypass);
    info.runMode = runMode;
    return info;
}

// The value table of the scene's first module of a symbol id.
inline QTableWidget* moduleTable(const GraphicsSceneMgr* scene, int symbolId)
{
    return GraphicsSceneMgr::tableOf(scene->moduleOfId(symbolId));
}

// The texts and row keys of a value table.
inline QStringList tableTexts(const QTableWidget* table)
{
    QStringList list;
    for (int row = 0; table && row < table->rowCount(); ++row)
        list << table->item(row, 0)->text();
    return list;
}

inline QStringList tableKeys(const QTableWidget* table)
{
    QStringList list;
    for (int row = 0; table && row < table->rowCount(); ++row)
        list << GraphicsSceneMgr::rowKey(table, row);
    return list;
}

// A visible stretch of each pipe of the small layout, in scene coordinates
// (between the symbols that cover its ends).
struct SceneStretch {
    QPointF a;
    QPointF b;
};
inline SceneStretch smallLayoutStretch(int kind)
{
    switch (kind) {
    case 0:
        return {{-232, 40}, {-175, 40}}; // input module -> rectifier (past the rise of kind 1)
    case 2:
        return {{-100, 40}, {20, 40}}; // rectifier -> inverter
    case 3:
        return {{-140, 68}, {-140, 117}}; // rectifier -> battery
    case 4:
        return {{100, 40}, {295, 40}}; // inverter -> output
    case 1:
        return {{-240, -95}, {-240, 5}}; // the rise to the bypass switch
    default:
        return {{210, -95}, {210, 20}}; // kinds 7 and 9: their shared descent
    }
}
