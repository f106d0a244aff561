#pragma once

#include "frame/icontentwgt.h"

class QLabel;

// The about page (page kind 8): the product title and the program's
// version text. Works on no device and takes no input.
class AboutWgt : public IContentWgt
{
    Q_OBJECT
public:
    explicit AboutWgt(QWidget* parent = nullptr);

    void OkBtnClicked() override;
    void CancelBtnClicked() override {}
    void CloseBtnClicked() override {}
    void setDeviceJson(const QJsonObject& device) override { Q_UNUSED(device) }

    // The version line, fixed and never translated.
    static QString versionText();

protected:
    bool event(QEvent* event) override;

private:
    QLabel* m_titleLabel = nullptr;
};
