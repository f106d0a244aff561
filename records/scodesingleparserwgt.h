#pragma once

#include "frame/icontentwgt.h"

class QTabWidget;
class QTextEdit;

// The typed SCode decoding page (page kind 22): the operator types one code
// group per line ("S0:0102-0000-0000-0000", blanks anywhere); OK checks the
// lines (ScodeRules::checkTypedLines) and shows one tab per accepted line,
// decoded for the model type of the device selected in the device list with
// the tab builder of the SCode decoding page.
//
// - Without a selected device OK does nothing.
// - A line of a known group whose words are not four of four characters
//   shows "<group> " + "输入格式不正确" and decodes nothing: the previous tabs
//   stay. Other faulty lines are skipped silently.
// - OK with no accepted line removes all tabs. No lock state is consulted.
// - Cancel and Close clear the text; the tabs stay.
class SCodeSingleParserWgt : public IContentWgt
{
    Q_OBJECT
public:
    explicit SCodeSingleParserWgt(QWidget* parent = nullptr);

    void OkBtnClicked() override;
    void CancelBtnClicked() override;
    void CloseBtnClicked() override;
    void setDeviceJson(const QJsonObject&) override {}

    void decodeScodeItems(const QList<EXmlParser::SCodeDataItem>& items, const QString& modelType);

    QTextEdit* textBox() const { return m_text; }
    QTabWidget* tabs() const { return m_tabs; }

private:
    QTextEdit* m_text = nullptr;
    QTabWidget* m_tabs = nullptr;
};
