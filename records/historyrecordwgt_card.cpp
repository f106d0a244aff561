// The network-card edition's form of the history record page: the card's
// data log, built by HistoryCardForm (records/historycardform.h).

#include "records/historyrecordwgt.h"

#include "records/historycardform.h"

#include <QGridLayout>
#include <QWidget>

void HistoryRecordWgt::buildCardForm(QWidget* inner)
{
    auto* grid = new QGridLayout(inner);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    m_cardForm = new HistoryCardForm(HistoryCardForm::DataLog, inner);
    grid->addWidget(m_cardForm, 0, 0);
}

// The card form sets its own texts on the RetranslateEvent it gets itself.
void HistoryRecordWgt::retranslateCard() {}

void HistoryRecordWgt::openCardForm(bool shownNow)
{
    m_cardForm->setDevice(m_deviceName);
    if (shownNow)
        m_cardForm->prepareOpening();
}
