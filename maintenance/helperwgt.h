#pragma once

#include "frame/icontentwgt.h"

class QTextEdit;

// The user-manual page, page kind 9: the nine usage notes "说明一" to
// "说明九" of the text dictionary, one paragraph each in key order, in a
// read-only view (a note the dictionary lacks is an empty paragraph). A
// language change fills the view again in the new language. It needs no
// device; OK hides it. GUI thread only.
class HelperWgt : public IContentWgt
{
    Q_OBJECT
public:
    // The dictionary keys of the notes, in their order.
    static const char* const kNoteKeys[9];

    explicit HelperWgt(QWidget* parent = nullptr);

    void OkBtnClicked() override { hide(); }
    void CancelBtnClicked() override {}
    void CloseBtnClicked() override {}
    void setDeviceJson(const QJsonObject&) override {}

    QTextEdit* textView() const { return m_text; }

protected:
    bool event(QEvent* event) override;

private:
    void fill();

    QTextEdit* m_text = nullptr;
};
