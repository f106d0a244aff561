/*
 * Plots one curve at a time in a QCustomPlot. The wave setters and setDebugData only store data.
 * drawChannel chooses by plot kind which stored data becomes the curve, sets the translated title
 * and passes the samples to drawCurve, which sets both axis ranges and the points. setChannelInfo
 * draws channel 0 at once, so it shows a curve only if the kind is already "InvOrRec" and wave
 * data is already stored.
 */
#include "widgets/extendgraphicssplinewgt.h"

#include "app/textdictionary.h"
#include "widgets/waverules.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QToolTip>

#include <qcustomplot.h>

namespace {

const QString kWaveKind = QStringLiteral("InvOrRec");
const QString kDebugKind = QStringLiteral("Debug");
constexpr double kDebugKeyUpper = 400.0;

QString translated(const QString& name)
{
    const QString text = dictText(name);
    // An empty dictionary answer falls back to the raw name, so an untranslated channel still
    // shows its name.
    return text.isEmpty() ? name : text;
}

} // namespace

ExtendGraphicsSplineWgt::ExtendGraphicsSplineWgt(QWidget* parent) : QWidget(parent)
{
    setStyleSheet(QStringLiteral("border:none;background:rgb(255,255,255);"));

    m_customPlot = new QCustomPlot(this);
    m_customPlot->setInteractions(QCP::iRangeZoom | QCP::iSelectPlottables);
    m_customPlot->setGeometry(0, 0, 600, 610);
    m_customPlot->legend->setVisible(false);

    for (QCPAxis* axis : {m_customPlot->xAxis, m_customPlot->yAxis}) {
        axis->setBasePen(QPen(QColor(Qt::gray)));
        axis->setTickPen(QPen(QColor(Qt::gray)));
    }
    m_customPlot->xAxis->grid()->setVisible(false);

    m_customPlot->addGraph();
    m_customPlot->graph(0)->setPen(QPen(QColor(QStringLiteral("#00C4F7"))));
    m_customPlot->graph(0)->setName(QStringLiteral("graph(0)"));

    QFont tickFont;
    tickFont.setPointSize(8);
    m_customPlot->xAxis->setTickLabelFont(tickFont);
    m_customPlot->yAxis->setTickLabelFont(tickFont);
    m_customPlot->xAxis->setSubTicks(true);
    m_customPlot->yAxis->setSubTicks(false);
    m_customPlot->xAxis->setRange(0, 600);
    m_customPlot->yAxis->setRange(-500, 500);
    m_customPlot->yAxis->setLabelColor(QColor(QStringLiteral("#00C4F7")));

    connect(m_customPlot, &QCustomPlot::mouseMove, this, &ExtendGraphicsSplineWgt::lineMouseMoveEvent);

    m_tracer = new QCPItemTracer(m_customPlot);
    m_tracer->setStyle(QCPItemTracer::tsCircle);
    m_tracer->setPen(QPen(Qt::red));
    m_tracer->setBrush(QBrush(Qt::red, Qt::SolidPattern));
    m_tracer->setSize(6);
    m_tracer->setVisible(false); // shown once the mouse moves over a curve

    // Row 0 is inserted above the axis rect so that the title element sits over the plot; the axis
    // rect moves down to row 1.
    m_customPlot->plotLayout()->insertRow(0);
    QFont titleFont;
    titleFont.setPointSize(16);
    m_titleElement = new QCPTextElement(m_customPlot, QString(), titleFont);
    m_titleElement->setTextColor(QColor(QStringLiteral("#00C4F7")));
    m_customPlot->plotLayout()->addElement(0, 0, m_titleElement);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_customPlot, 0, 0);
}

ExtendGraphicsSplineWgt::~ExtendGraphicsSplineWgt() = default;

QString ExtendGraphicsSplineWgt::titleText() const
{
    return m_titleElement->text();
}

void ExtendGraphicsSplineWgt::setPlotKind(const QString& kind)
{
    m_plotKind = kind;
}

void ExtendGraphicsSplineWgt::setChannelInfo(const int& count, const int& samples)
{
    m_channelCount = count;
    m_samplesPerChannel = samples;
    drawChannel(0, 1);
}

void ExtendGraphicsSplineWgt::setWaveData(const FaultSampleMap& channels, const QStringList& names)
{
    flattenWave(channels, names, m_channelNames, m_channelValues);
}

void ExtendGraphicsSplineWgt::setDebugData(const QList<int>& values, const QString& title)
{
    m_debugTitle = title;
    m_debugValues = values.toVector();
}

void ExtendGraphicsSplineWgt::clearGraph()
{
    m_customPlot->graph(0)->data()->clear();
    m_titleElement->setText(QString());
    m_customPlot->graph(0)->setName(QString());
    m_customPlot->replot(QCustomPlot::rpRefreshHint);
}

void ExtendGraphicsSplineWgt::setCurveTitle(const QString& name)
{
    const QString text = translated(name);
    m_titleElement->setText(text);
    m_customPlot->graph(0)->setName(text);
}

void ExtendGraphicsSplineWgt::drawCurve(const QVector<double>& samples, double keyUpper)
{
    double lower = 0.0;
    double upper = 0.0;
    // When waveValueRange gives no range, the function returns before touching the axes or the
    // data, so a graph that drawChannel has just cleared stays empty.
    if (!waveValueRange(samples, lower, upper))
        return;
    m_customPlot->yAxis->setRange(lower, upper);
    m_customPlot->xAxis->setRange(0, keyUpper);
    QVector<double> keys;
    QVector<double> values;
    keys.reserve(samples.size() + 1);
    values.reserve(samples.size() + 1);
    // The leading (0, 0) point anchors every curve at the origin, and sample i lands at key i + 1.
    // For example, samples {5, -3} give the points (0,0), (1,5) and (2,-3).
    keys << 0.0;
    values << 0.0;
    for (int i = 0; i < samples.size(); ++i) {
        keys << double(i + 1);
        values << samples.at(i);
    }
    m_customPlot->graph(0)->setData(keys, values, true);
}

void ExtendGraphicsSplineWgt::drawChannel(int first, int last)
{
    // The graph is emptied and replotted first, so every early return below leaves a blank plot
    // rather than the previous curve.
    m_customPlot->graph(0)->data()->clear();
    m_customPlot->replot(QCustomPlot::rpRefreshHint);

    if (m_plotKind == kWaveKind) {
        // m_currentChannel changes only after the request passes this check, so a retranslate
        // keeps naming the last channel that was accepted.
        if (first < 0 || first >= m_channelCount || m_channelValues.isEmpty())
            return;
        m_currentChannel = first;
        setCurveTitle(m_channelNames.value(first));
        drawCurve(channelSamples(m_channelValues, first, last, m_samplesPerChannel), m_samplesPerChannel);
    } else if (m_plotKind == kDebugKind) {
        setCurveTitle(m_debugTitle);
        QVector<double> samples;
        samples.reserve(m_debugValues.size());
        for (int value : qAsConst(m_debugValues))
            samples << double(value);
        drawCurve(samples, kDebugKeyUpper);
    }
    m_customPlot->replot(QCustomPlot::rpRefreshHint);
}

QString ExtendGraphicsSplineWgt::tracerTipText(const QString& name, double key, double value)
{
    return tr("<h4>%1</h4><table><tr><td><h5>X: %2</h5></td><td>  ,  </td><td><h5>Y: %3</h5></td></tr></table>")
        .arg(name, QString::number(key, 'g', 6), QString::number(value, 'g', 6));
}

void ExtendGraphicsSplineWgt::lineMouseMoveEvent(QMouseEvent* event)
{
    const double x = m_customPlot->xAxis->pixelToCoord(event->pos().x());
    QCPGraph* graph = m_customPlot->graph(0);
    // With no data there is no tracer update and no tooltip, but the replot still runs.
    if (!graph->data()->isEmpty()) {
        m_tracer->setVisible(true);
        m_tracer->setGraph(graph);
        m_tracer->setGraphKey(x);
        // Interpolation puts the tracer on the line between the two samples around the mouse key.
        // updatePosition computes that point now, so coords() below reads the new point and not
        // the one from the last replot.
        m_tracer->setInterpolating(true);
        m_tracer->updatePosition();
        const QPointF at = m_tracer->position->coords();
        QToolTip::showText(event->globalPos(), tracerTipText(graph->name(), at.x(), at.y()), this, rect());
    }
    m_customPlot->replot(QCustomPlot::rpRefreshHint);
}

bool ExtendGraphicsSplineWgt::event(QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        // Value labels about 30 pixels apart, so a low curve keeps them apart.
        const int plotHeight = static_cast<QResizeEvent*>(event)->size().height() - 60;
        m_customPlot->yAxis->ticker()->setTickCount(qBound(2, plotHeight / 30, 5));
    }
    if (event->type() == RetranslateEvent::EventType) {
        // The wave kind reads again the stored name of the last accepted channel; any other kind
        // uses the debug title.
        const QString name = m_plotKind == kWaveKind ? m_channelNames.value(m_currentChannel) : m_debugTitle;
        setCurveTitle(name);
        m_customPlot->replot(QCustomPlot::rpRefreshHint);
        return true;
    }
    return QWidget::event(event);
}
