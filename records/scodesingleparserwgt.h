#pragma once

#include "frame/placeholderpage.h"

// The decoding page of typed SCode input, page kind 22. Its form is not built yet: an empty page
// that keeps the device it was opened for.
class SCodeSingleParserWgt : public PlaceholderContentWgt
{
    Q_OBJECT
public:
    explicit SCodeSingleParserWgt(QWidget* parent = nullptr) : PlaceholderContentWgt(parent) {}
};
