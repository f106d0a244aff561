#pragma once

#include "frame/placeholderpage.h"

// The remote-command page, page kind 10. Its form is not built yet: an empty page
// that keeps the device it was opened for.
class RemoteControlWgt : public PlaceholderContentWgt
{
    Q_OBJECT
public:
    explicit RemoteControlWgt(QWidget* parent = nullptr) : PlaceholderContentWgt(parent) {}
};
