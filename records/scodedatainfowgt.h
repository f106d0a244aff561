#pragma once

#include "frame/placeholderpage.h"

// The SCode-record page (current alarms in the card edition), page kind 19.
// Its form is not built yet: an empty page that keeps the device it was
// opened for.
class SCodeDataInfoWgt : public PlaceholderContentWgt
{
    Q_OBJECT
public:
    explicit SCodeDataInfoWgt(QWidget* parent = nullptr) : PlaceholderContentWgt(parent) {}
};
