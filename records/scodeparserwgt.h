#pragma once

#include "frame/placeholderpage.h"

// The SCode decoding page, page kind 21. Its form is not built yet: an empty page
// that keeps the device it was opened for.
class SCodeParserWgt : public PlaceholderContentWgt
{
    Q_OBJECT
public:
    explicit SCodeParserWgt(QWidget* parent = nullptr) : PlaceholderContentWgt(parent) {}
};
