#pragma once

#include "faultwave/faultsample.h"

#include <QList>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QCPItemTracer;
class QCPTextElement;
class QCustomPlot;
class QMouseEvent;

// The curve of the fault-wave and debug-data viewer: one graph, a title
// row above it, and a red tracer that follows the mouse along the curve
// with a tooltip of its X and Y values.
//
// It draws by its plot kind: "InvOrRec" draws one channel of the wave set
// by setWaveData / setChannelInfo; "Debug" draws the values set by
// setDebugData over x 0..400; any other kind draws nothing. A curve starts
// at (0, 0) and its i-th sample (from 1) is drawn at x = i. The value axis
// runs from min(0, 1.5 x smallest) to max(0, 1.5 x largest) sample, so
// every sample shows; an empty curve leaves the axes as they were. A low
// curve gets fewer value labels (about one per 30 pixels, 2 to 5), so they
// never overlap.
//
// Bad requests draw nothing and never read out of range: a channel outside
// 0..count-1 or an empty wave only empties the graph (the title stays);
// a wave store shorter than count x samples per channel gives the samples
// it holds; a channel without a name gets an empty title.
//
// The title and the graph name are the channel name (or debug title)
// through the text dictionary, the name itself when the dictionary lacks
// it; a RetranslateEvent translates the title of the curve drawn last
// again. GUI thread only.
class ExtendGraphicsSplineWgt : public QWidget
{
    Q_OBJECT
public:
    explicit ExtendGraphicsSplineWgt(QWidget* parent = nullptr);
    ~ExtendGraphicsSplineWgt() override;

    void setPlotKind(const QString& kind);
    // Stores the layout of the wave and draws channel 0.
    void setChannelInfo(const int& channelCount, const int& samplesPerChannel);
    // Channel numbers run from 1; the scaled value of each sample is drawn.
    void setWaveData(const FaultSampleMap& channels, const QStringList& names);
    void setDebugData(const QList<int>& values, const QString& title);
    // Empties the graph and the title; the axes keep their ranges.
    void clearGraph();
    // Draws channel first (the viewer passes first + 1 as last).
    void drawChannel(int first, int last);

    // The tooltip of the tracer: the graph name, then X and Y with up to six
    // significant digits.
    static QString tracerTipText(const QString& name, double key, double value);

    QCustomPlot* plot() const { return m_customPlot; }
    QCPItemTracer* mouseTracer() const { return m_tracer; }
    QString titleText() const;
    QString plotKind() const { return m_plotKind; }
    int drawnChannel() const { return m_currentChannel; }

public slots:
    void lineMouseMoveEvent(QMouseEvent* event);

protected:
    bool event(QEvent* event) override;

private:
    void setCurveTitle(const QString& name);
    void drawCurve(const QVector<double>& samples, double keyUpper);

    QCustomPlot* m_customPlot = nullptr;
    QCPItemTracer* m_tracer = nullptr;
    QCPTextElement* m_titleElement = nullptr;
    int m_currentChannel = 0;
    int m_channelCount = 0;
    int m_samplesPerChannel = 0;
    QStringList m_channelNames;
    QVector<double> m_channelValues;
    QString m_debugTitle;
    QVector<int> m_debugValues;
    QString m_plotKind;
};
