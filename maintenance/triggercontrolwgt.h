#pragma once

#include "frame/placeholderpage.h"

// The trigger-control page, page kind 18. Its form is not built yet: an empty page
// that keeps the device it was opened for.
class TriggerControlWgt : public PlaceholderContentWgt
{
    Q_OBJECT
public:
    explicit TriggerControlWgt(QWidget* parent = nullptr) : PlaceholderContentWgt(parent) {}
};
