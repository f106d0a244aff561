#pragma once

#include "frame/placeholderpage.h"

// The rated-settings page, page kind 6. Its form is not built yet: an empty page
// that keeps the device it was opened for.
class SysRateSettingWgt : public PlaceholderContentWgt
{
    Q_OBJECT
public:
    explicit SysRateSettingWgt(QWidget* parent = nullptr) : PlaceholderContentWgt(parent) {}
};
