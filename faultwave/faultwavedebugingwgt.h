#pragma once

#include "faultwave/faulttablewgt.h"

#include <QGridLayout>
#include <QWidget>

// The fault-wave and debug-data page of the overview workspace. For now it
// shows the fault data table (with its import and export) filling the page;
// the decoding of downloaded waves and its connections are not built yet.
class FaultWaveDebugingWgt : public QWidget
{
    Q_OBJECT
public:
    explicit FaultWaveDebugingWgt(QWidget* parent = nullptr) : QWidget(parent)
    {
        auto* grid = new QGridLayout(this);
        grid->setSpacing(0);
        grid->setContentsMargins(0, 0, 0, 0);
        m_faultTable = new FaultTableWgt(this);
        grid->addWidget(m_faultTable, 0, 0);
    }

    FaultTableWgt* faultTable() const { return m_faultTable; }

private:
    FaultTableWgt* m_faultTable = nullptr;
};
