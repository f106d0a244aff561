#pragma once

#include "app/messagebus.h"
#include "flowchart/graphicsscenemgr.h"
#include "frame/frmframework.h"

#include <QGraphicsView>
#include <QString>
#include <QVector>

class QTimer;

// The view of the flow chart. It decides which layout the selected device
// gets (FlowChartRules::chartKind), builds it from the device's stored
// profile, and follows the device through the bus:
// - buildFlowChart(device) clears the scene and rebuilds it for the device
//   (also on every selection change); an unknown name leaves it empty;
// - status ("MainStatus" only), card status and live-data signals of the
//   selected device re-run the rules or refill the tables, but only while
//   the overview shows the chart (page 0); each remembers its device;
// - live data of the selected device while its row reads "CONN" set
//   currentDevicePolling; the disconnect and delete actions clear it after
//   refilling the tables from the profile;
// - every 200 ms the pipes step and the whole view repaints (the view does
//   not repaint by itself on item changes), while a layout is shown; an
//   empty chart lets its timer rest. Wheel turns are swallowed.
// Without scroll bars the view shows the scene point (0, 0), around which
// the layouts are drawn, in its middle, also after every resize.
// Every table refresh takes the mapped model key, so that a card device
// keyed by its card model keeps the rows of the serial model it maps to.
// GUI thread only.
class GraphicsViewMgr : public QGraphicsView
{
    Q_OBJECT
public:
    explicit GraphicsViewMgr(QWidget* parent = nullptr);
    ~GraphicsViewMgr() override;

    void buildFlowChart(const QString& deviceName);
    void clearScene();
    // The name under which the tables of a device are filled.
    QString mapCardModelKey(const QString& deviceName) const;

    GraphicsSceneMgr* sceneMgr() { return &m_scene; }
    QString lastDevice() const { return m_lastDevice; }
    int edition() const { return m_edition; }
    QTimer* animationTimer() const { return m_animationTimer; }

public slots:
    void slotVisualDataParser(QString device, QVector<uint16>& registers);
    void slotStatusDataParser(QString device, QString kind);
    void slotQLCStatusDataParser(QString device);
    void slotDeviceDisConn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The middle of the view shows the scene point (0, 0), at every size.
    void resizeEvent(QResizeEvent* event) override;

private:
    void connectSignals();
    void animationStep();
    // Runs the animation timer while the scene holds a layout.
    void followLayout();
    // The gates of the bus slots: the overview shows the chart, the device
    // is the selected one, and its profile exists (copied to out).
    static bool chartShown();
    static bool selectedProfile(const QString& device, EXmlParser::DeviceProfile& out);

    GraphicsSceneMgr m_scene;
    CFrmHelper m_context;
    QTimer* m_animationTimer = nullptr;
    QString m_lastDevice;
    int m_edition = 1;
};
