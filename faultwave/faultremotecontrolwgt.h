#pragma once

#include "frame/placeholderpage.h"

// The debug-command page, page kind 7. Its form is not built yet: an empty page
// that keeps the device it was opened for.
class FaultRemoteControlWgt : public PlaceholderContentWgt
{
    Q_OBJECT
public:
    explicit FaultRemoteControlWgt(QWidget* parent = nullptr) : PlaceholderContentWgt(parent) {}
};
