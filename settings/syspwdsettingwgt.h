#pragma once

#include "frame/placeholderpage.h"

// The other-settings page, page kind 16. Its form is not built yet: an empty page
// that keeps the device it was opened for.
class SysPwdSettingWgt : public PlaceholderContentWgt
{
    Q_OBJECT
public:
    explicit SysPwdSettingWgt(QWidget* parent = nullptr) : PlaceholderContentWgt(parent) {}
};
