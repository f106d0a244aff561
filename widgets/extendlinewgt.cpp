/*
 * Draws a scrolling time plot. addValue stamps each sample with the clock in seconds, appends it,
 * drops old points and slides a 10-second window to just past now. resetCurve arms the zero start
 * point, which the next addValue inserts.
 */
#include "widgets/extendlinewgt.h"

#include <QDateTime>
#include <QGridLayout>
#include <QSharedPointer>

#include <qcustomplot.h>

#include <cmath>

namespace {

constexpr double kKeptSeconds = 20.0;
constexpr double kStartCutSeconds = 25.0;
constexpr double kShownSeconds = 10.0;
constexpr double kLead = 0.25;

} // namespace

ExtendLineWgt::ExtendLineWgt(QWidget* parent)
    : QWidget(parent), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    initPlot();
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot, 0, 0);
}

void ExtendLineWgt::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

double ExtendLineWgt::nowKey() const
{
    // Milliseconds become fractional seconds; for example, 12345 ms gives key 12.345.
    return double(m_clock()) / 1000.0;
}

void ExtendLineWgt::initPlot()
{
    m_font.setPointSize(8);
    m_plot = new QCustomPlot(this);
    m_plot->legend->setVisible(false);

    m_plot->xAxis->setBasePen(QPen(QColor(Qt::gray)));
    m_plot->xAxis->setTickPen(QPen(QColor(Qt::gray)));
    m_plot->xAxis->grid()->setVisible(false);
    m_plot->yAxis->setBasePen(QPen(QColor(Qt::gray)));
    m_plot->yAxis->setTickPen(QPen(QColor(Qt::gray)));

    m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
    m_plot->graph(0)->setPen(QPen(QColor(QStringLiteral("#00C4F7"))));

    QSharedPointer<QCPAxisTickerDateTime> timeTicker(new QCPAxisTickerDateTime);
    timeTicker->setDateTimeFormat(QStringLiteral("hh:mm:ss"));
    timeTicker->setDateTimeSpec(Qt::LocalTime);
    m_plot->xAxis->setTicker(timeTicker);
    m_plot->xAxis->setTickLabelFont(m_font);
    m_plot->xAxis->setSubTicks(false);

    m_plot->yAxis->setRange(0, 350);
    m_plot->yAxis->setTickLabelFont(m_font);
    m_plot->yAxis->setSubTicks(false);

    // The font is enlarged only after both axes took their 8-point copies for tick labels, so only
    // the title is drawn at 10 points.
    m_font.setPointSize(10);
    m_plot->plotLayout()->insertRow(0);
    m_plot->plotLayout()->addElement(0, 0, new QCPTextElement(m_plot, QStringLiteral("Voltage Curve"), m_font));

    // The top and right axes follow the ranges of the bottom and left ones.
    connect(m_plot->xAxis, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), m_plot->xAxis2,
            QOverload<const QCPRange&>::of(&QCPAxis::setRange));
    connect(m_plot->yAxis, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), m_plot->yAxis2,
            QOverload<const QCPRange&>::of(&QCPAxis::setRange));
}

void ExtendLineWgt::addValue(const QString& value, int yMax)
{
    QCPGraph* graph = m_plot->graph(0);
    if (m_firstSample) {
        m_firstSample = false;
        const double start = nowKey();
        graph->addData(start, 0.0);
        // Drops points older than 25 s, such as the key-0 point that resetCurve leaves.
        graph->data()->removeBefore(std::trunc(start - kStartCutSeconds));
    }
    const double sample = double(value.toFloat());
    const double t = nowKey();
    graph->addData(t, sample);
    // Example: t = 100.7 removes keys below trunc(80.7) = 80, so 20.7 s of samples stay.
    graph->data()->removeBefore(std::trunc(t - kKeptSeconds));

    m_plot->yAxis->setRange(0, yMax);
    m_plot->yAxis->ticker()->setTickCount(7);
    // With t = 100.7 the window is 91.45 .. 100.95, so the newest point sits a quarter second
    // inside the right edge.
    m_plot->xAxis->setRange(t + kLead - kShownSeconds, t + kLead);
    m_plot->replot(QCustomPlot::rpRefreshHint);
}

void ExtendLineWgt::resetCurve(bool restart)
{
    m_firstSample = restart;
    // With restart false only the flag is cleared, so the next sample gets no zero start point.
    if (!restart)
        return;
    QCPGraph* graph = m_plot->graph(0);
    graph->data()->clear();
    graph->addData(0.0, 0.0);
    m_plot->replot(QCustomPlot::rpRefreshHint);
}
