#pragma once

#include "frame/icontentwgt.h"

class QCheckBox;

// The language page (page kind 15): one check box per language of
// "language.json". Checking one stores its index, reloads the dictionary
// and the translator and has every widget set its texts again; a choice
// that cannot be stored changes nothing (the box of the language in use is
// checked again) and the user is told which file and why.
class LanguageSetting : public IContentWgt
{
    Q_OBJECT
public:
    explicit LanguageSetting(QWidget* parent = nullptr);

    void OkBtnClicked() override {}
    void CancelBtnClicked() override;
    void CloseBtnClicked() override {}
    void setDeviceJson(const QJsonObject& device) override { Q_UNUSED(device) }

public slots:
    // Connected to stateChanged of both boxes.
    void statsHanle(int state);

private:
    QWidget* m_containerWgt = nullptr;
    QCheckBox* m_firstLangBox = nullptr;
    QCheckBox* m_secondLangBox = nullptr;
};
