#pragma once

#include "frame/placeholderpage.h"

// The history-record page, page kind 11. Its form is not built yet: an empty page
// that keeps the device it was opened for.
class HistoryRecordWgt : public PlaceholderContentWgt
{
    Q_OBJECT
public:
    explicit HistoryRecordWgt(QWidget* parent = nullptr) : PlaceholderContentWgt(parent) {}
};
