#pragma once

#include "frame/placeholderpage.h"

// The calibration page, page kind 13. Its form is not built yet: an empty page
// that keeps the device it was opened for.
class DeviceVertifyWgt : public PlaceholderContentWgt
{
    Q_OBJECT
public:
    explicit DeviceVertifyWgt(QWidget* parent = nullptr) : PlaceholderContentWgt(parent) {}
};
