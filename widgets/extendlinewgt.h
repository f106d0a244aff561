#pragma once

#include <QFont>
#include <QWidget>

#include <functional>

class QCustomPlot;

// The voltage curve of the live data page: one graph of a live value
// against wall-clock time (keys are seconds since the epoch, tick labels
// "hh:mm:ss" in local time), titled "Voltage Curve" (not translated).
//
// - addValue takes one sample: its text as a number ("" or any other text
//   that is no number gives 0), keyed with the current time t. It keeps the
//   samples of the last 20 to 21 s (those below t - 20 truncated to whole
//   seconds go), shows t - 9.75 .. t + 0.25 and the values 0 .. yMax of
//   that call, and replots.
// - The first sample after resetCurve(true), and the very first sample of
//   the widget, start the line from a 0 sample at the same moment, so the
//   curve rises from 0.
// - resetCurve(true) empties the curve (it keeps one point at key 0, far
//   off-screen, which the next sample removes); resetCurve(false) changes
//   nothing but the flag.
// GUI thread only. The clock can be replaced for tests.
class ExtendLineWgt : public QWidget
{
public:
    // Milliseconds since the epoch.
    using Clock = std::function<qint64()>;

    explicit ExtendLineWgt(QWidget* parent = nullptr);

    void addValue(const QString& value, int yMax);
    void resetCurve(bool restart);

    QCustomPlot* plot() const { return m_plot; }
    bool firstSample() const { return m_firstSample; }
    void setClock(Clock clock);

private:
    void initPlot();
    double nowKey() const;

    QCustomPlot* m_plot = nullptr;
    bool m_firstSample = true;
    QFont m_font;
    Clock m_clock;
};
