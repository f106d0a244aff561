#pragma once

#include "frame/icontentwgt.h"

// The body of a page whose own content is not built yet: an empty page of
// a modest size that keeps the device it was opened for.
class PlaceholderContentWgt : public IContentWgt
{
    Q_OBJECT
public:
    explicit PlaceholderContentWgt(QWidget* parent = nullptr) : IContentWgt(parent) { setMinimumSize(280, 120); }

    void OkBtnClicked() override {}
    void CancelBtnClicked() override {}
    void CloseBtnClicked() override {}
    void setDeviceJson(const QJsonObject& device) override { m_deviceJson = device; }

    // The object of the latest opening for a device.
    QJsonObject deviceJson() const { return m_deviceJson; }

private:
    QJsonObject m_deviceJson;
};
