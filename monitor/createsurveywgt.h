#pragma once

#include "frame/placeholderpage.h"

// The device-creation page, page kind 0. Its form is not built yet: an empty page
// that keeps the device it was opened for.
class CreateSurveyWgt : public PlaceholderContentWgt
{
    Q_OBJECT
public:
    explicit CreateSurveyWgt(QWidget* parent = nullptr) : PlaceholderContentWgt(parent) {}
};
