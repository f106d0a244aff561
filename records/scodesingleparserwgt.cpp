/*
 * Backs the typed decoding page: OK gathers the text box's paragraphs, checks them with
 * ScodeRules::checkTypedLines and, only when no group is faulty, rebuilds the tabs for the
 * selected device's model type.
 */
#include "records/scodesingleparserwgt.h"

#include "app/appcontext.h"
#include "app/prompt.h"
#include "app/textdictionary.h"
#include "records/scodeparserwgt.h"
#include "records/scoderules.h"

#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

using namespace EXmlParser;

SCodeSingleParserWgt::SCodeSingleParserWgt(QWidget* parent)
    : IContentWgt(parent)
{
    SCodeParserWgt::buildDecodingFace(this, m_text, m_tabs);
    m_text->setAcceptRichText(false);
}

void SCodeSingleParserWgt::OkBtnClicked()
{
    DeviceProfile profile;
    if (!AppContext::instance().getCurrentDeviceProfile(profile))
        return;
    QStringList paragraphs;
    // Each QTextBlock is one paragraph, so a typed line arrives whole even when the box wraps it
    // on screen.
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
    // Old tabs go first, so an empty item list leaves none; the log table is fetched once for all
    // items.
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
