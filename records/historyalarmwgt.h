#pragma once

#include "frame/placeholderpage.h"

// The alarm-history page, page kind 12. Its form is not built yet: an empty page
// that keeps the device it was opened for.
class HistoryAlarmWgt : public PlaceholderContentWgt
{
    Q_OBJECT
public:
    explicit HistoryAlarmWgt(QWidget* parent = nullptr) : PlaceholderContentWgt(parent) {}
};
