#pragma once

#include "frame/placeholderpage.h"

// The firmware-burning page, page kind 20. Its form is not built yet: an empty page
// that keeps the device it was opened for.
class SoftwareBurnWgt : public PlaceholderContentWgt
{
    Q_OBJECT
public:
    explicit SoftwareBurnWgt(QWidget* parent = nullptr) : PlaceholderContentWgt(parent) {}
};
