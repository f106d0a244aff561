#pragma once

#include "frame/placeholderpage.h"

// The battery-settings page, page kind 3. Its form is not built yet: an empty page
// that keeps the device it was opened for.
class SysBattSettingWgt : public PlaceholderContentWgt
{
    Q_OBJECT
public:
    explicit SysBattSettingWgt(QWidget* parent = nullptr) : PlaceholderContentWgt(parent) {}
};
