#pragma once

#include "frame/icontentwgt.h"

class HistoryCardForm;

// The alarm-history page, page kind 12, of the network-card edition: the
// card's alarm history queried by date range and event level, paged 20 rows
// at a time, and the card's HTML export saved into a file. The form and its
// rules are HistoryCardForm's (records/historycardform.h); the page hosts it
// and hands it the device it was opened for. In the serial edition the page
// stays empty. The frame's OK and Cancel stay disabled for this page; the
// level buttons keep their state between openings.
class HistoryAlarmWgt : public IContentWgt
{
    Q_OBJECT
public:
    explicit HistoryAlarmWgt(QWidget* parent = nullptr);
    ~HistoryAlarmWgt() override;

    void OkBtnClicked() override {}
    void CancelBtnClicked() override {}
    void CloseBtnClicked() override {}
    void setDeviceJson(const QJsonObject& device) override;

    // The device the page was opened for.
    QString deviceName() const { return m_deviceName; }
    // The card form; null outside the network-card edition.
    HistoryCardForm* cardForm() const { return m_form; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    HistoryCardForm* m_form = nullptr;
    QString m_deviceName;
};
