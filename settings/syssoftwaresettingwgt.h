#pragma once

#include "frame/placeholderpage.h"

// The software-settings page, page kind 17. Its form is not built yet: an empty page
// that keeps the device it was opened for.
class SysSoftwareSettingWgt : public PlaceholderContentWgt
{
    Q_OBJECT
public:
    explicit SysSoftwareSettingWgt(QWidget* parent = nullptr) : PlaceholderContentWgt(parent) {}
};
