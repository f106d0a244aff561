#include "monitor/overviewwgt.h"

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "monitor/surveilanceinfomgr.h"

#include <QGridLayout>
#include <QSplitter>
#include <QStackedWidget>

OverViewWgt::OverViewWgt(QWidget* parent)
    : QWidget(parent)
{
    m_surveilanceInfoMgr = new SurveilanceInfoMgr(this);
    initLayout();
    if (CMessageBus* bus = AppContext::instance().messageBus())
        connect(bus, &CMessageBus::sigGetOverViewWgtcurrentIndex, this, &OverViewWgt::GetStackWgtcurrentIndex);
}

OverViewWgt::~OverViewWgt()
{
    if (AppContext::instance().getOverviewStack() == m_stackWgt)
        AppContext::instance().setOverviewStack(nullptr);
}

void OverViewWgt::initLayout()
{
    auto* grid = new QGridLayout;
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);

    m_stackWgt = new QStackedWidget(this);
    AppContext::instance().setOverviewStack(m_stackWgt);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_surveilanceInfoMgr);
    splitter->addWidget(m_stackWgt);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(0);
    splitter->setSizes({300});

    grid->addWidget(splitter, 0, 0);
    setLayout(grid);
}

bool OverViewWgt::isDeviceConnected(QString deviceName) const
{
    return m_surveilanceInfoMgr->isDeviceConnected(deviceName);
}

void OverViewWgt::getDevicePollTaskMgr(QString deviceName, PeriodAndRealTimeTaskMgr*& out) const
{
    m_surveilanceInfoMgr->getDevicePollTaskMgr(deviceName, out);
}

void OverViewWgt::GetStackWgtcurrentIndex(int& index)
{
    index = m_stackWgt->currentIndex();
}
