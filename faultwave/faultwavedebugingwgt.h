#pragma once

#include <QWidget>

// The fault-wave and debug-data page of the overview workspace. Its table,
// viewer and connections are not built yet: an empty page.
class FaultWaveDebugingWgt : public QWidget
{
    Q_OBJECT
public:
    explicit FaultWaveDebugingWgt(QWidget* parent = nullptr) : QWidget(parent) {}
};
