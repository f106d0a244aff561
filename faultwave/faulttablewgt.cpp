/*
 * Builds and runs the fault-wave page's working area: a vertical splitter holds a docked curve
 * panel over a table panel with channel-stepping buttons, fault time and id fields, export and
 * import buttons, the sample table and a page navigator. The viewer pushes state in through the
 * public setters, and setWaveData and setDebugData end by redrawing a page through
 * slotCurrentPageChange, which rebuilds the sample rows from m_wave and m_debug with the paging
 * rules of faulttablerules. layoutHeader owns the two header rows and m_names; fitTitleColumns and
 * fitRowHeights resize from the font after each header layout, retranslation, font change or style
 * change. Import parses a whole file before applyImport replaces the state, and export serialises
 * that same state.
 */
#include "faultwave/faulttablewgt.h"

#include "app/appcontext.h"
#include "app/fileversion.h"
#include "app/filedialog.h"
#include "app/prompt.h"
#include "app/textdictionary.h"
#include "app/wholefile.h"
#include "faultwave/faultdatafile.h"
#include "faultwave/faulttablerules.h"
#include "widgets/dockcard.h"
#include "widgets/extendgraphicssplinewgt.h"
#include "widgets/extendpagenavigator.h"

#include <QDebug>
#include <QDir>
#include <QDockWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace EXmlParser;

namespace {

// Set on both title buttons; true means the panel is unfolded. Both start true, and the fold slots
// read it to choose the direction and to refuse folding the second panel.
const char* const kMaxProperty = "MaxBtn";
// The style sheet paints the page's background under these titles: left
// transparent, the card's shadow darkened their texts at every repaint of
// the page.
const char* const kOpaqueTitleProperty = "opaqueTitle";
const QString kLineIcon = QStringLiteral(":/eZEV/LinePic.png");
// The unfold icon is shown while the table is unfolded, the fold icon while it is folded (see
// slotMaxMinTableWgt).
const QString kUnfoldIcon = QStringLiteral(":/eZEV/UnfoldTable.png");
const QString kFoldIcon = QStringLiteral(":/eZEV/FoldTable.png");
const QString kExportIcon = QStringLiteral(":/eZEV/ExportData.png");
const QString kImportIcon = QStringLiteral(":/eZEV/ImportData.png");

// The title buttons' fixed height, and so the maximum height of a folded panel; kUnfoldedHeight is
// the maximum height of an unfolded one and the curve's first splitter size.
constexpr int kFoldedHeight = 40;
constexpr int kUnfoldedHeight = 800;
// Gaps of the table panel: small enough that at the main window's size the
// ten rows of a page and the navigator fit under a readable curve.
constexpr int kTableGap = 8;
// Debug data alone are shown over a rectifier layout of zero samples.
constexpr int kZeroGridChannels = 14;
constexpr int kZeroGridSamples = 600;

QString dialogStartFolder()
{
    // The user's documents folder, the home folder when there is none.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The named folder must also exist, or the dialog starts in the home folder.
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

// Channel names, in the profile's format order, of the current device's wave of this kind; an
// empty list when no device profile is available or the kind is neither "Rectify" nor "Inverter".
QStringList deviceChannelNames(const QString& kind)
{
    QStringList names;
    DeviceProfile profile;
    if (!AppContext::instance().getCurrentDeviceProfile(profile))
        return names;
    const FaultWaveInfo* wave = nullptr;
    if (kind == QStringLiteral("Rectify"))
        wave = &profile.rectifyWave;
    else if (kind == QStringLiteral("Inverter"))
        wave = &profile.inverterWave;
    if (wave) {
        for (const FaultFormatInfo& channel : wave->formats)
            names << channel.typeName;
    }
    return names;
}

} // namespace

FaultTableWgt::FaultTableWgt(QWidget* parent) : QWidget(parent)
{
    // Created before initUi because buildTablePanel calls retranslate, which reads m_headerItem; a
    // null item there would be dereferenced.
    m_headerItem = new QTableWidgetItem;
    m_headerItem->setTextAlignment(Qt::AlignCenter);
    initUi();
    initConnections();
}

// Once layoutHeader puts the item in cell (0, 0) the table owns it and deletes it with itself, so
// it is deleted here only in the other case.
FaultTableWgt::~FaultTableWgt()
{
    // Until the first layout the header item belongs to no table.
    if (!m_headerItem->tableWidget())
        delete m_headerItem;
}

void FaultTableWgt::initUi()
{
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget(this);
    grid->addWidget(body, 0, 0);

    auto* outer = new QGridLayout(body);
    outer->setHorizontalSpacing(0);
    outer->setVerticalSpacing(10);
    outer->setContentsMargins(10, 25, 20, 0);

    m_splitter = new QSplitter(Qt::Vertical, body);
    m_splitter->setContentsMargins(0, 0, 0, 0);
    m_splitter->setHandleWidth(0);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setAttribute(Qt::WA_TranslucentBackground);
    m_splitter->addWidget(buildCurvePanel());
    m_splitter->addWidget(buildTablePanel());
    // The table panel starts as tall as a whole page of ten rows and the
    // navigator need (its table's minimum height); the curve takes the rest.
    m_splitter->setSizes({kUnfoldedHeight, 0});
    // The shadow is painted around the splitter, outside its area, which is why repaintShadow
    // updates the splitter's parent.
    addCardShadow(m_splitter);

    outer->addWidget(m_splitter, 1, 0);
    outer->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), 2, 0);
}

QWidget* FaultTableWgt::buildCurvePanel()
{
    m_curveDock = new QDockWidget(m_splitter);
    // The curve dock cannot be closed, moved or floated; it only frames the curve and its title
    // button.
    m_curveDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_curveDock->setAllowedAreas(Qt::AllDockWidgetAreas);
    m_curveDock->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    m_curveDock->setMinimumHeight(0);
    m_curveTitleBtn = makeDockTitleBtn(m_curveDock, kLineIcon, QStringLiteral("可视化数据"));
    // The curve panel starts unfolded.
    m_curveTitleBtn->setProperty(kMaxProperty, true);
    m_curveTitleBtn->setProperty(kOpaqueTitleProperty, true);

    m_curveContent = new QWidget(m_curveDock);
    auto* grid = new QGridLayout(m_curveContent);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 15);
    m_curve = new ExtendGraphicsSplineWgt(m_curveContent);
    grid->addWidget(m_curve, 0, 0);
    m_curveDock->setWidget(m_curveContent);
    return m_curveDock;
}

QWidget* FaultTableWgt::buildTablePanel()
{
    m_tablePanel = new QWidget(m_splitter);
    m_tablePanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* grid = new QGridLayout(m_tablePanel);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 5, 0, 0);

    // A title button like the dock cards' one, over a panel of its own.
    m_tableTitleBtn = new QToolButton(m_tablePanel);
    m_tableTitleBtn->setObjectName(QStringLiteral("ExtendDockTitleBtn"));
    m_tableTitleBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_tableTitleBtn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_tableTitleBtn->setIconSize(QSize(30, 30));
    m_tableTitleBtn->setIcon(QIcon(kUnfoldIcon));
    // A folded panel is limited to this same height, so when folded only the title button shows.
    m_tableTitleBtn->setFixedHeight(kFoldedHeight);
    m_tableTitleBtn->setProperty(kMaxProperty, true);
    m_tableTitleBtn->setProperty(kOpaqueTitleProperty, true);
    grid->addWidget(m_tableTitleBtn, 0, 0);

    m_tableContent = new QWidget(m_tablePanel);
    m_tableContent->setObjectName(QStringLiteral("DockContentWgt"));
    auto* contentGrid = new QGridLayout(m_tableContent);
    contentGrid->setSpacing(0);
    contentGrid->setContentsMargins(25, kTableGap, 25, 0);
    auto* column = new QVBoxLayout;
    column->setSpacing(kTableGap);
    contentGrid->addLayout(column, 0, 0);
    grid->addWidget(m_tableContent, 1, 0);

    auto* row = new QHBoxLayout;
    m_backBtn = new QPushButton(m_tableContent);
    m_nextBtn = new QPushButton(m_tableContent);
    for (QPushButton* button : {m_backBtn, m_nextBtn}) {
        button->setMinimumSize(80, 30);
        // The channel buttons stay disabled until setControlsEnabled or an import enables them.
        button->setEnabled(false);
        row->addWidget(button);
    }
    m_timeLabel = new QLabel(m_tableContent);
    m_timeLabel->setMaximumSize(80, 30);
    m_timeEdit = new QLineEdit(m_tableContent);
    m_timeEdit->setMaximumSize(140, 30);
    // The fault time and id change only through setFaultTexts, clearFaultTexts and import.
    m_timeEdit->setReadOnly(true);
    m_idLabel = new QLabel(m_tableContent);
    m_idLabel->setMaximumSize(60, 30);
    m_idEdit = new QLineEdit(m_tableContent);
    m_idEdit->setMaximumSize(100, 30);
    m_idEdit->setReadOnly(true);
    row->addWidget(m_timeLabel);
    row->addWidget(m_timeEdit);
    row->addWidget(m_idLabel);
    row->addWidget(m_idEdit);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_exportBtn = new QPushButton(m_tableContent);
    m_exportBtn->setObjectName(QStringLiteral("ExportBtn"));
    m_exportBtn->setIcon(QIcon(kExportIcon));
    // Export stays disabled until setControlsEnabled or an import enables it.
    m_exportBtn->setEnabled(false);
    m_importBtn = new QPushButton(m_tableContent);
    m_importBtn->setObjectName(QStringLiteral("ImportBtn"));
    m_importBtn->setIcon(QIcon(kImportIcon));
    for (QPushButton* button : {m_exportBtn, m_importBtn}) {
        button->setMinimumSize(30, 30);
        button->setIconSize(QSize(22, 22));
        row->addWidget(button);
    }
    column->addLayout(row);

    m_table = new QTableWidget(m_tableContent);
    m_table->horizontalHeader()->setVisible(false);
    m_table->verticalHeader()->setVisible(false);
    // Every column stretches at first; fitTitleColumns later fixes the width of the first two.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    column->addWidget(m_table);

    m_navigator = new ExtendPagenavigator(5, m_tableContent);
    column->addWidget(m_navigator);

    // Must run after buildCurvePanel, since retranslate sets m_curveTitleBtn's text too. At this
    // point the table has no columns, so setCell ignores its header writes.
    retranslate();
    return m_tablePanel;
}

void FaultTableWgt::initConnections()
{
    // Each page change rebuilds the sample rows for that page.
    connect(m_navigator, &ExtendPagenavigator::sigCurPageChanged, this, &FaultTableWgt::slotCurrentPageChange);
    connect(m_importBtn, &QPushButton::clicked, this, &FaultTableWgt::slotImportData);
    connect(m_exportBtn, &QPushButton::clicked, this, &FaultTableWgt::slotExportData);
    connect(m_backBtn, &QPushButton::clicked, this, &FaultTableWgt::slotBackBtn);
    connect(m_nextBtn, &QPushButton::clicked, this, &FaultTableWgt::slotNextBtn);
    connect(m_tableTitleBtn, &QToolButton::clicked, this, &FaultTableWgt::slotMaxMinTableWgt);
    connect(m_curveTitleBtn, &QToolButton::clicked, this, &FaultTableWgt::slotMaxMinVisualDataWgt);
}

QString FaultTableWgt::headerTitle() const
{
    return m_headerItem->text();
}

// ---- Operations of the viewer ----------------------------------------------

void FaultTableWgt::setControlsEnabled(bool channelButtons, bool exportButton)
{
    m_backBtn->setEnabled(channelButtons);
    m_nextBtn->setEnabled(channelButtons);
    m_exportBtn->setEnabled(exportButton);
}

void FaultTableWgt::setFaultTexts(const QString& time, const QString& id)
{
    m_timeEdit->setText(time);
    m_idEdit->setText(id);
}

void FaultTableWgt::clearFaultTexts()
{
    m_timeEdit->clear();
    m_idEdit->clear();
}

void FaultTableWgt::setPlotKind(const QString& kind)
{
    m_curve->setPlotKind(kind);
}

void FaultTableWgt::setChannelInfo(int channelCount, int samplesPerChannel)
{
    m_channelCount = channelCount;
    // The curve draws channel 0 of the new layout; stepping starts there.
    m_currentChannel = 0;
    m_curve->setChannelInfo(channelCount, samplesPerChannel);
}

void FaultTableWgt::clearPlot()
{
    m_curve->clearGraph();
    m_navigator->setMaxPage(1);
}

// Empties the sample rows but keeps the two header rows and the debug values.
void FaultTableWgt::clearRows()
{
    deleteSampleRows();
    m_table->setRowCount(kFaultTableHeaderRows);
    m_wave.clear();
    m_waveDevice.clear();
}

void FaultTableWgt::resetTable(const QString& kind, const QStringList& names)
{
    layoutHeader(kind, names.isEmpty() ? deviceChannelNames(kind) : names);
}

void FaultTableWgt::layoutHeader(const QString& kind, const QStringList& names)
{
    m_kind = kind;
    const QString title = faultWaveTitleSource(kind);
    // An unknown kind leaves the previous title text in place.
    if (!title.isEmpty()) {
        m_headerItem->setText(dictText(title));
        m_headerItem->setToolTip(m_headerItem->text());
    }
    // While debug values are shown the current rows are kept until the next page redraw; otherwise
    // only the two header rows remain.
    if (m_debug.isEmpty() || m_table->rowCount() < kFaultTableHeaderRows)
        m_table->setRowCount(kFaultTableHeaderRows);

    // Spans from the previous layout are dropped first, because the column count and channel
    // positions may change; e.g. 12 names give 2 + 24 = 26 columns.
    m_table->clearSpans();
    m_table->setColumnCount(2 + 2 * names.size());
    // The title and debug-data cells each span both header rows.
    m_table->setSpan(0, 0, 2, 1);
    m_table->setSpan(0, 1, 2, 1);
    // The title item is placed only once. This file's other methods never write to or take that
    // cell, so it stays there, owned by the table.
    if (!m_table->item(0, 0))
        m_table->setItem(0, 0, m_headerItem);
    setCell(0, 1, dictText("调试数据"));
    const QString perUnit = dictText("标幺值");
    const QString actual = dictText("实际值");
    for (int i = 0; i < names.size(); ++i) {
        // Channel i owns columns 2 + 2i and 3 + 2i: its name spans both in row 0, with the
        // per-unit and actual headers under it in row 1.
        m_table->setSpan(0, 2 + 2 * i, 1, 2);
        setCell(0, 2 + 2 * i, names.at(i));
        setCell(1, 2 + 2 * i, perUnit);
        setCell(1, 3 + 2 * i, actual);
    }
    // Export and retranslate read these names, so they are kept exactly as laid out.
    m_names = names;
    fitTitleColumns();
}

void FaultTableWgt::fitTitleColumns()
{
    // The channel columns share the width. The title and debug columns are
    // as wide as the longest word of their texts; the channel names get two
    // lines, the titles over both header rows three, so a text that wraps
    // is not cut.
    const QFontMetrics metrics = m_table->fontMetrics();
    // At construction the table may have fewer than two columns, hence the bound.
    for (int column = 0; column < std::min(2, m_table->columnCount()); ++column) {
        // At least four digits wide. Splitting at spaces measures the longest word, so a text that
        // wraps at its spaces still fits without being cut.
        int width = metrics.horizontalAdvance(QStringLiteral("0000"));
        if (const QTableWidgetItem* item = m_table->item(0, column)) {
            for (const QString& word : item->text().split(QLatin1Char(' ')))
                width = std::max(width, metrics.horizontalAdvance(word));
        }
        // Only the title and debug columns are fixed; the channel columns keep stretching.
        m_table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
        m_table->setColumnWidth(column, width + 16);
    }
    // A channel column never gets narrower than a value of the table
    // ("-0000.00"): with many channels in a narrow window the table
    // scrolls sideways instead of cutting its values.
    m_table->horizontalHeader()->setMinimumSectionSize(metrics.horizontalAdvance(QStringLiteral("-0000.00")) + 12);
    fitRowHeights();
}

void FaultTableWgt::fitRowHeights()
{
    // Rows one line of text high; the channel names over two lines.
    const QFontMetrics metrics = m_table->fontMetrics();
    const int rowHeight = metrics.lineSpacing() + 2;
    const int namesHeight = metrics.lineSpacing() * 2 + 2;
    QHeaderView* rows = m_table->verticalHeader();
    rows->setMinimumSectionSize(rowHeight);
    rows->setDefaultSectionSize(rowHeight);
    // The header heights are set only once both header rows exist.
    if (m_table->rowCount() >= kFaultTableHeaderRows) {
        m_table->setRowHeight(0, namesHeight);
        m_table->setRowHeight(1, rowHeight);
    }
    for (int row = kFaultTableHeaderRows; row < m_table->rowCount(); ++row)
        m_table->setRowHeight(row, rowHeight);
    // Tall enough for both header rows and a whole page above the
    // horizontal scroll bar, which many channels need in a narrow window.
    const int page = namesHeight + rowHeight + kFaultTableRowsPerPage * rowHeight;
    m_table->setMinimumHeight(page + 2 * m_table->frameWidth()
                              + m_table->horizontalScrollBar()->sizeHint().height());
}

void FaultTableWgt::setWaveData(const QStringList& names)
{
    // The page count follows the first channel in key order (the lowest channel number); e.g. 600
    // samples give 60 pages.
    const int samples = m_wave.isEmpty() ? 0 : m_wave.first().size();
    m_navigator->setMaxPage(faultTablePageCount(samples));
    m_navigator->setCurrentPage(1);
    // Debug values are dropped before the redraw, so the pages cover only the wave.
    m_debug.clear();
    // The columns and the export follow the names of the wave shown.
    if (!names.isEmpty() && names != m_names)
        layoutHeader(m_kind, names);
    m_curve->clearGraph();
    m_curve->setWaveData(m_wave, names);
    // Shows page 1, matching the navigator's current page set above.
    slotCurrentPageChange(1);
}

void FaultTableWgt::setDebugData(const QList<int>& values)
{
    // With no wave to show, the debug values are shown over a rectifier header and a grid of zero
    // samples, so the table still has channel columns.
    if (m_wave.isEmpty()) {
        m_waveDevice.clear();
        resetTable(QStringLiteral("Rectify"), QStringList());
        // 600 default samples (raw 0, value 0.0), shared by each of the 14 channels.
        const QList<FaultSample> zeros(QVector<FaultSample>(kZeroGridSamples).toList());
        for (int channel = 1; channel <= kZeroGridChannels; ++channel)
            m_wave.insert(channel, zeros);
    }
    m_debug = values;
    const int pages = m_navigator->getMaxPage();
    // The page count is recomputed from the debug values only when nothing has been shown yet (one
    // page, header rows only) or when the navigator holds exactly 30 pages and there are values;
    // e.g. 95 values give 10 pages.
    if ((pages == 1 && m_table->rowCount() == kFaultTableHeaderRows) || (pages == 30 && !values.isEmpty()))
        m_navigator->setMaxPage(faultTablePageCount(values.size()));
    m_curve->setDebugData(values, dictText("调试数据"));
    // Redraws the navigator's current page, so the page the user was on is kept.
    slotCurrentPageChange(m_navigator->getCurrentPage());
}

void FaultTableWgt::storeWave(const QString& deviceName, const QString&, const QString&, const QString&,
                              const FaultSampleMap& samples)
{
    // Nothing is redrawn here; setWaveData shows what was stored.
    m_wave = samples;
    m_waveDevice = deviceName;
}

// ---- Table pages -------------------------------------------------------------

void FaultTableWgt::setCell(int row, int column, const QString& text)
{
    // Writes past the last row or column are silently ignored, so calls made before layoutHeader
    // or beyond a short page have no effect.
    if (row >= m_table->rowCount() || column >= m_table->columnCount())
        return;
    QTableWidgetItem* item = m_table->item(row, column);
    // Cells get a centred item the first time they are written; after that the existing item is
    // reused.
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(row, column, item);
    }
    item->setText(text);
    item->setToolTip(text);
}

void FaultTableWgt::deleteSampleRows()
{
    // Empties every cell from row 2 down but keeps the row count; the header rows and the title
    // item are never touched.
    for (int row = kFaultTableHeaderRows; row < m_table->rowCount(); ++row) {
        for (int column = 0; column < m_table->columnCount(); ++column)
            delete m_table->takeItem(row, column);
    }
}

void FaultTableWgt::slotCurrentPageChange(int page)
{
    deleteSampleRows();
    // The pages run over the longer of the first channel and the debug values.
    const int samples = faultTableSampleCount(m_wave, m_debug.size());
    m_table->setRowCount(faultTableRowCount(samples, page));
    // For example, page 3 covers samples 20 to 29.
    const int first = (page - 1) * kFaultTableRowsPerPage;
    const int end = first + kFaultTableRowsPerPage;

    // The lower bound of 0 keeps a page below 1 from indexing before the start. Column 0 shows row
    // - 1, so numbering restarts at 1 on each page: sample 20 on page 3 goes to row 2 and shows
    // "1".
    for (int k = std::max(first, 0); k < end && k < m_debug.size(); ++k) {
        const int row = k - first + kFaultTableHeaderRows;
        setCell(row, 1, QString::number(m_debug.at(k)));
        setCell(row, 0, QString::number(row - 1));
    }
    int column = 2;
    // Channels fill column pairs from column 2 in key order; setCell drops any channel beyond the
    // laid-out columns.
    for (const QList<FaultSample>& channel : qAsConst(m_wave)) {
        for (int k = std::max(first, 0); k < end && k < channel.size(); ++k) {
            const int row = k - first + kFaultTableHeaderRows;
            setCell(row, column, QString::number(channel.at(k).raw));
            setCell(row, column + 1, QString::number(channel.at(k).value, 'f', 2));
            // The first channel also writes the row number, so rows past the last debug value are
            // still numbered.
            if (column == 2)
                setCell(row, 0, QString::number(row - 1));
        }
        column += 2;
    }
}

// ---- Channel stepping and folding ---------------------------------------------

void FaultTableWgt::slotBackBtn()
{
    // Wraps around; e.g. with 12 channels, channel 0 steps back to 11.
    m_currentChannel = previousFaultChannel(m_currentChannel, m_channelCount);
    m_curve->drawChannel(m_currentChannel, m_currentChannel + 1);
}

void FaultTableWgt::slotNextBtn()
{
    m_currentChannel = nextFaultChannel(m_currentChannel, m_channelCount);
    m_curve->drawChannel(m_currentChannel, m_currentChannel + 1);
}

void FaultTableWgt::slotMaxMinVisualDataWgt()
{
    if (m_curveTitleBtn->property(kMaxProperty).toBool()) {
        // The curve will not fold while the table is folded, so at least one panel stays unfolded.
        if (!m_tableTitleBtn->property(kMaxProperty).toBool())
            return;
        m_curve->hide();
        m_curveContent->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        // Once folded, the curve panel is limited to its title button's height; unfolding lifts
        // this limit back to kUnfoldedHeight.
        m_curveDock->setMaximumHeight(kFoldedHeight);
        m_curveDock->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
        m_curveTitleBtn->setProperty(kMaxProperty, false);
    } else {
        m_curveContent->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_curveDock->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_curveDock->setMaximumHeight(kUnfoldedHeight);
        m_curve->show();
        m_curveTitleBtn->setProperty(kMaxProperty, true);
    }
    repaintShadow();
}

void FaultTableWgt::repaintShadow()
{
    // Folding moves the panels, not the card: the card's shadow outside it
    // is repainted only when the whole page is.
    m_splitter->parentWidget()->update();
}

void FaultTableWgt::slotMaxMinTableWgt()
{
    if (m_tableTitleBtn->property(kMaxProperty).toBool()) {
        // The table will not fold while the curve is folded, mirroring slotMaxMinVisualDataWgt.
        if (!m_curveTitleBtn->property(kMaxProperty).toBool())
            return;
        m_tableContent->hide();
        m_tableContent->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        m_tablePanel->setMaximumHeight(kFoldedHeight);
        m_tablePanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
        m_tableTitleBtn->setProperty(kMaxProperty, false);
        m_tableTitleBtn->setIcon(QIcon(kFoldIcon));
    } else {
        m_tableContent->show();
        m_tableContent->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_tablePanel->setMaximumHeight(kUnfoldedHeight);
        m_tablePanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_tableTitleBtn->setProperty(kMaxProperty, true);
        m_tableTitleBtn->setIcon(QIcon(kUnfoldIcon));
    }
    repaintShadow();
}

// ---- Export and import -----------------------------------------------------------

void FaultTableWgt::slotExportData()
{
    // Suggests a file named "exportfile" in the documents (or home) folder; a cancelled dialog
    // returns an empty path and nothing happens.
    const QString path = chooseSaveFile(this, dictText("导出文件"), dialogStartFolder() + "/exportfile",
                                        QStringLiteral("CSV-File(*.csv)"));
    if (path.isEmpty())
        return;
    FaultDataContent content;
    // Time and id are taken from the edits, so export writes what is on screen, including imported
    // texts.
    content.time = m_timeEdit->text();
    content.id = m_idEdit->text();
    content.kind = m_kind;
    content.names = m_names;
    content.wave = m_wave;
    content.debug = m_debug;
    const QByteArray bytes = faultDataFileBytes(content);

    // The whole file or, where it cannot be written, what the name held:
    // a cut file would read later as a whole one.
    const WholeFile::Result result = bytes.isEmpty() ? WholeFile::Result{} : WholeFile::write(path, bytes);
    if (!result.written())
        qDebug().noquote() << QStringLiteral("---> fault data not written to %1: %2").arg(path, result.problem);
    // The user gets a prompt whether the export succeeded or failed; the reason for a failure goes
    // only to the debug log.
    showPromptBox(dictText(result.written() ? "导出成功" : "导出失败"), this);
}

void FaultTableWgt::slotImportData()
{
    // Unlike export, the open dialog starts in the current directory.
    const QString path =
        chooseOpenFile(this, dictText("打开文件"), QStringLiteral("."), QStringLiteral("file(*.csv)"));
    if (path.isEmpty())
        return;
    // Only a plain file of the allowed size is read (a named pipe would
    // hold the reader).
    FaultDataImport read;
    QByteArray bytes;
    QString problem;
    // The read is limited to kFaultDataFileMaxBytes.
    bool ok = FileVersion::read(path, bytes, &problem, kFaultDataFileMaxBytes).state() == FileVersion::Read;
    if (!ok)
        qDebug().noquote() << QStringLiteral("---> fault data file %1 refused: %2").arg(path, problem);
    // The file is parsed only once it has been read in full.
    if (ok && !parseFaultDataFile(bytes, read)) {
        qDebug().noquote() << QStringLiteral("---> %1 is no fault data file").arg(path);
        ok = false;
    }
    // Any failure returns here, before any state of the widget changes.
    if (!ok) {
        showPromptBox(dictText("导入失败"), this);
        return;
    }
    // Skipped lines are only logged; the rest of the file is still imported.
    for (int line : qAsConst(read.skippedLines))
        qDebug().noquote() << QStringLiteral("---> fault data file %1: line %2 has too few cells, skipped")
                                  .arg(path)
                                  .arg(line);
    applyImport(read);
    showPromptBox(dictText("导入成功"), this);
}

void FaultTableWgt::applyImport(const FaultDataImport& file)
{
    // A file without a header keeps the current time, id and kind.
    if (file.hasHeader) {
        setFaultTexts(file.time, file.id);
        m_kind = file.kind;
    }
    // The channel buttons are enabled only for a wave file, not one that starts with debug data.
    setControlsEnabled(!file.debugFirst, true);
    m_curve->setPlotKind(file.debugFirst ? QStringLiteral("Debug") : QStringLiteral("InvOrRec"));
    // The header is laid out for the file's names first, so the names comparison inside
    // setWaveData finds no change.
    layoutHeader(m_kind, file.names);
    m_wave = file.wave;
    m_waveDevice.clear();
    // setWaveData clears the debug values; the next line restores them from the file. With no wave
    // in the file, setDebugData lays out the rectifier zero grid instead.
    if (!m_wave.isEmpty())
        setWaveData(file.names);
    setDebugData(file.debug);
    // Called last, so stepping restarts at channel 0 of the imported layout.
    setChannelInfo(file.names.size(), file.rowsRead);
}

// ---- Retranslation -------------------------------------------------------------------

void FaultTableWgt::retranslate()
{
    m_curveTitleBtn->setText(dictText("可视化数据"));
    m_tableTitleBtn->setText(dictText("故障数据表"));
    m_backBtn->setText(dictText("上一步"));
    m_nextBtn->setText(dictText("下一步"));
    m_timeLabel->setText(dictText("故障时间:"));
    m_idLabel->setText(dictText("故障ID:"));
    m_exportBtn->setToolTip(dictText("导出"));
    m_importBtn->setToolTip(dictText("导入"));
    // The labels and the time edit are as narrow as the layout wants, but
    // never narrower than their texts (a longer language, a calendar time).
    m_timeLabel->setMaximumWidth(std::max(80, m_timeLabel->sizeHint().width()));
    m_idLabel->setMaximumWidth(std::max(60, m_idLabel->sizeHint().width()));
    // Wide enough for a full date and time, plus 16 pixels of padding.
    const int timeWidth = m_timeEdit->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 16;
    m_timeEdit->setMaximumWidth(std::max(140, timeWidth));

    const QString title = faultWaveTitleSource(m_kind);
    // The title is translated only once its item sits in the table, that is after the first
    // layoutHeader.
    if (!title.isEmpty() && m_headerItem->tableWidget()) {
        m_headerItem->setText(dictText(title));
        m_headerItem->setToolTip(m_headerItem->text());
    }
    if (m_table->item(0, 1))
        setCell(0, 1, dictText("调试数据"));
    // Channel names are translated only when the first one has dictionary text; otherwise all are
    // left as they stand. m_names itself is not changed.
    if (!m_names.isEmpty() && !dictText(m_names.first()).isEmpty()) {
        for (int i = 0; i < m_names.size(); ++i)
            setCell(0, 2 + 2 * i, dictText(m_names.at(i)));
    }
    for (int i = 0; i < m_names.size(); ++i) {
        setCell(1, 2 + 2 * i, dictText("标幺值"));
        setCell(1, 3 + 2 * i, dictText("实际值"));
    }
    // Translated texts change widths, so the columns and rows are fitted again.
    fitTitleColumns();
}

bool FaultTableWgt::event(QEvent* event)
{
    // A retranslate event is handled here and not passed on; all other events go to QWidget.
    if (event->type() == RetranslateEvent::EventType) {
        retranslate();
        return true;
    }
    return QWidget::event(event);
}

void FaultTableWgt::changeEvent(QEvent* event)
{
    // The program's font and style come after the page is built.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitTitleColumns();
    // The base class still handles font and style changes after the refit.
    QWidget::changeEvent(event);
}
