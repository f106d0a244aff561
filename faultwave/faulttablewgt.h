#pragma once

#include "faultwave/faultsample.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class ExtendGraphicsSplineWgt;
class ExtendPagenavigator;
class QDockWidget;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;
struct FaultDataImport;

// The working area of the fault-wave page: a curve panel that draws one
// channel of a fault wave, or the debug data, over a table panel that lists
// the samples ten rows a page with the fault time and id, steps through
// the channels and exports and imports the fault-data CSV file
// (faultwave/faultdatafile.h).
//
// - It holds a wave store (channel 1..n to samples) with the device it came
//   from, debug values, a kind
//   ("Rectify", "Inverter" or ""), the channel names over the columns and
//   the channel shown. The viewer fills it; import replaces all of it.
// - Table: rows 0 and 1 are headers (wave title, "调试数据", each channel
//   name over "标幺值" / "实际值"), rows 2 to 11 the page's samples: row
//   number, debug value, then raw and value (2 decimals) per channel.
//   Nothing is read past a channel or the debug values.
// - "上一步" / "下一步" step the curve through the channels, wrapping
//   around; every new channel layout (setChannelInfo) starts at channel 0.
// - Export writes what the table holds, under the channel names it holds,
//   as a whole file (app/wholefile.h: one that cannot be written stays as
//   it was, "导出失败"); a cancelled dialog does nothing. Import checks the whole file first: a
//   file that is not a fault-data file gives "导入失败" and changes nothing.
// - The table panel is as tall as a whole page needs (both header rows,
//   ten rows, the scroll bar and the navigator); the curve gets the rest of
//   the page's height.
// - Each panel folds to its title when the other one is unfolded.
// - Messages go through showPromptBox, file choices through the file
//   dialog seam. GUI thread only.
class FaultTableWgt : public QWidget
{
    Q_OBJECT
public:
    explicit FaultTableWgt(QWidget* parent = nullptr);
    ~FaultTableWgt() override;

    // Operations of the viewer.
    void setControlsEnabled(bool channelButtons, bool exportButton);
    void setFaultTexts(const QString& time, const QString& id);
    void clearFaultTexts();
    void setPlotKind(const QString& kind);
    void setChannelInfo(int channelCount, int samplesPerChannel);
    // Empties the curve and returns the navigator to one page.
    void clearPlot();
    // Deletes the sample rows and empties the wave store (debug values stay).
    void clearRows();
    // Lays the header rows out for a kind; no names takes the channel names
    // of the selected device's wave of that kind.
    void resetTable(const QString& kind, const QStringList& names);
    // Shows the wave store under the names: page 1, debug values dropped.
    void setWaveData(const QStringList& names);
    // Shows debug values; with an empty wave store first lays out the
    // rectifier header over a 14 x 600 grid of zero samples.
    void setDebugData(const QList<int>& values);
    // The wave store takes the samples of the device's wave; nothing else changes.
    void storeWave(const QString& deviceName, const QString& time, const QString& id, const QString& kind,
                   const FaultSampleMap& samples);

    // What the table holds.
    const FaultSampleMap& waveStore() const { return m_wave; }
    // The device whose wave the store holds; empty when it holds none, an
    // imported file or the zero grid under debug data.
    QString waveDevice() const { return m_waveDevice; }
    const QList<int>& debugValues() const { return m_debug; }
    QString kindText() const { return m_kind; }
    QStringList channelNames() const { return m_names; }
    int currentChannel() const { return m_currentChannel; }
    int channelCount() const { return m_channelCount; }
    // The wave title cell's text.
    QString headerTitle() const;

    // Parts, for the viewer and the tests.
    QTableWidget* table() const { return m_table; }
    ExtendGraphicsSplineWgt* curve() const { return m_curve; }
    ExtendPagenavigator* navigator() const { return m_navigator; }
    QPushButton* backButton() const { return m_backBtn; }
    QPushButton* nextButton() const { return m_nextBtn; }
    QPushButton* exportButton() const { return m_exportBtn; }
    QPushButton* importButton() const { return m_importBtn; }
    QToolButton* curveTitleButton() const { return m_curveTitleBtn; }
    QToolButton* tableTitleButton() const { return m_tableTitleBtn; }
    QDockWidget* curveDock() const { return m_curveDock; }
    QWidget* tablePanel() const { return m_tablePanel; }
    QWidget* tableContent() const { return m_tableContent; }
    QLineEdit* faultTimeEdit() const { return m_timeEdit; }
    QLineEdit* faultIdEdit() const { return m_idEdit; }

public slots:
    void slotCurrentPageChange(int page);
    void slotImportData();
    void slotExportData();
    void slotMaxMinTableWgt();
    void slotMaxMinVisualDataWgt();
    void slotBackBtn();
    void slotNextBtn();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void initUi();
    QWidget* buildCurvePanel();
    QWidget* buildTablePanel();
    void initConnections();
    void retranslate();
    // Lays the header rows out for exactly these names.
    void layoutHeader(const QString& kind, const QStringList& names);
    void fitTitleColumns();
    // Row heights from the font, and a table tall enough for a whole page.
    void fitRowHeights();
    void repaintShadow();
    void setCell(int row, int column, const QString& text);
    void deleteSampleRows();
    void applyImport(const FaultDataImport& file);

    FaultSampleMap m_wave;
    QString m_waveDevice;
    QList<int> m_debug;
    QString m_kind;
    QStringList m_names;
    int m_currentChannel = 0;
    int m_channelCount = 12;

    ExtendGraphicsSplineWgt* m_curve = nullptr;
    QTableWidget* m_table = nullptr;
    ExtendPagenavigator* m_navigator = nullptr;
    QLineEdit* m_timeEdit = nullptr;
    QLineEdit* m_idEdit = nullptr;
    QPushButton* m_backBtn = nullptr;
    QPushButton* m_nextBtn = nullptr;
    QPushButton* m_exportBtn = nullptr;
    QPushButton* m_importBtn = nullptr;
    QToolButton* m_curveTitleBtn = nullptr;
    QToolButton* m_tableTitleBtn = nullptr;
    QDockWidget* m_curveDock = nullptr;
    QWidget* m_curveContent = nullptr;
    QWidget* m_tablePanel = nullptr;
    QWidget* m_tableContent = nullptr;
    QSplitter* m_splitter = nullptr;
    QLabel* m_timeLabel = nullptr;
    QLabel* m_idLabel = nullptr;
    QTableWidgetItem* m_headerItem = nullptr; // the wave title cell (0, 0)
};
