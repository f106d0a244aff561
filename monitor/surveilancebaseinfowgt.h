#pragma once

#include "frame/placeholderpage.h"

// The device-information page, page kind 1. Its form is not built yet: an empty page
// that keeps the device it was opened for.
class SurveilanceBaseInfoWgt : public PlaceholderContentWgt
{
    Q_OBJECT
public:
    explicit SurveilanceBaseInfoWgt(QWidget* parent = nullptr) : PlaceholderContentWgt(parent) {}
};
