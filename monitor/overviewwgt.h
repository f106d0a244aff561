#pragma once

#include <QString>
#include <QWidget>

class PeriodAndRealTimeTaskMgr;
class QStackedWidget;
class SurveilanceInfoMgr;

// The monitoring workspace: the device list on the left and, on the right,
// the stack of monitoring pages of the selected device. It answers the main
// window's two questions about a device (is it connected, which is its poll
// scheduler) through the device list. GUI thread only.
class OverViewWgt : public QWidget
{
    Q_OBJECT
public:
    explicit OverViewWgt(QWidget* parent = nullptr);
    ~OverViewWgt() override;

    SurveilanceInfoMgr* surveilanceInfoMgr() const { return m_surveilanceInfoMgr; }
    QStackedWidget* pageStack() const { return m_stackWgt; }

    bool isDeviceConnected(QString deviceName) const;
    // Sets `out` to the device's poll scheduler; leaves it alone when the
    // device has none.
    void getDevicePollTaskMgr(QString deviceName, PeriodAndRealTimeTaskMgr*& out) const;

public slots:
    // The index of the page the stack shows (-1 while it holds none).
    void GetStackWgtcurrentIndex(int& index);

private:
    void initLayout();

    QStackedWidget* m_stackWgt = nullptr;
    SurveilanceInfoMgr* m_surveilanceInfoMgr = nullptr;
};
