#pragma once

#include "frame/placeholderpage.h"

// The user-manual page, page kind 9. Its form is not built yet: an empty page
// that keeps the device it was opened for.
class HelperWgt : public PlaceholderContentWgt
{
    Q_OBJECT
public:
    explicit HelperWgt(QWidget* parent = nullptr) : PlaceholderContentWgt(parent) {}
};
