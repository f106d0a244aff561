#pragma once

#include "frame/placeholderpage.h"

// The dry-contact settings page, page kind 4. Its form is not built yet: an empty page
// that keeps the device it was opened for.
class DyrcontactSettingWgt : public PlaceholderContentWgt
{
    Q_OBJECT
public:
    explicit DyrcontactSettingWgt(QWidget* parent = nullptr) : PlaceholderContentWgt(parent) {}
};
