#pragma once

#include "frame/placeholderpage.h"

// The system-settings page, page kind 2. Its form is not built yet: an empty page
// that keeps the device it was opened for.
class SettingsWgt : public PlaceholderContentWgt
{
    Q_OBJECT
public:
    explicit SettingsWgt(QWidget* parent = nullptr) : PlaceholderContentWgt(parent) {}
};
