// The network-card edition's form of the history record page.

#include "records/historyrecordwgt.h"

#include <QWidget>

void HistoryRecordWgt::buildCardForm(QWidget* inner)
{
    // The card form is built here.
    Q_UNUSED(inner)
}

void HistoryRecordWgt::retranslateCard() {}
