#include "records/scodesingleparserwgt.h"

#include "app/appcontext.h"
#include "app/prompt.h"
#include "app/textdictionary.h"
#include "records/scodeparserwgt.h"
#include "records/scoderules.h"

#include <QGridLayout>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

using namespace EXmlParser;

SCodeSingleParserWgt::SCodeSingleParserWgt(QWidget* parent)
    : IContentWgt(parent)
{
    setMinimumSize(720, 400);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(10);
    grid->setContentsMargins(10, 10, 10, 10);
    m_text = new QTextEdit(this);
    m_text->setAcceptRichText(false);
    m_text->setMaximumWidth(250);
    grid->addWidget(m_text, 0, 0);
    m_tabs = new QTabWidget(this);
    grid->addWidget(m_tabs, 0, 1);
}

void SCodeSingleParserWgt::OkBtnClicked()
{
    DeviceProfile profile;
    if (!AppContext::instance().getCurrentDeviceProfile(profile))
        return;
    QStringList paragraphs;
    for (QTextBlock block = m_text->document()->begin(); block.isValid(); block = block.next())
        paragraphs << block.text();
    const ScodeRules::TypedLines lines = ScodeRules::checkTypedLines(paragraphs);
    if (!lines.ok()) {
        showPromptBox(lines.faultyGroup + QLatin1Char(' ') + dictText("输入格式不正确"), this);
        return;
    }
    decodeScodeItems(lines.items, profile.baseInfo.DeviceModelType);
}

void SCodeSingleParserWgt::decodeScodeItems(const QList<SCodeDataItem>& items, const QString& modelType)
{
    SCodeParserWgt::removeScodeTabs(m_tabs);
    const SCodeLogTable table = SCodeParserWgt::scodeLogTable();
    for (const SCodeDataItem& item : items)
        SCodeParserWgt::addScodeGroupTab(m_tabs, item.category, modelType, item.content, table);
}

void SCodeSingleParserWgt::CancelBtnClicked()
{
    m_text->clear();
    close();
}

void SCodeSingleParserWgt::CloseBtnClicked()
{
    m_text->clear();
}
