#pragma once

#include "frame/placeholderpage.h"

// The custom-code settings page, page kind 5. Its form is not built yet: an empty page
// that keeps the device it was opened for.
class CustomCodeSettingWgt : public PlaceholderContentWgt
{
    Q_OBJECT
public:
    explicit CustomCodeSettingWgt(QWidget* parent = nullptr) : PlaceholderContentWgt(parent) {}
};
