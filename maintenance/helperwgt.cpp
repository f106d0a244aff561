#include "maintenance/helperwgt.h"

#include "app/textdictionary.h"

#include <QEvent>
#include <QGridLayout>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

const char* const HelperWgt::kNoteKeys[9] = {"说明一", "说明二", "说明三", "说明四", "说明五",
                                             "说明六", "说明七", "说明八", "说明九"};

HelperWgt::HelperWgt(QWidget* parent) : IContentWgt(parent)
{
    setFixedSize(650, 520);
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(20);
    grid->setContentsMargins(0, 0, 0, 0);
    m_text = new QTextEdit(this);
    m_text->setObjectName(QStringLiteral("InfoLineEdit"));
    m_text->setReadOnly(true);
    m_text->setWordWrapMode(QTextOption::WordWrap);
    fill();
    grid->addWidget(m_text, 0, 0);
}

void HelperWgt::fill()
{
    m_text->clear();
    m_text->document()->setMetaInformation(QTextDocument::DocumentTitle, dictText("软件使用说明"));
    // One paragraph per note, inserted as plain text (a note is never read
    // as markup); the first goes into the empty paragraph of the cleared view.
    QTextCursor cursor(m_text->document());
    QTextBlockFormat paragraph;
    paragraph.setBottomMargin(6);
    for (int i = 0; i < 9; ++i) {
        if (i > 0)
            cursor.insertBlock(paragraph);
        else
            cursor.setBlockFormat(paragraph);
        cursor.insertText(dictText(kNoteKeys[i]));
    }
    // The reader starts at the first note.
    m_text->moveCursor(QTextCursor::Start);
}

bool HelperWgt::event(QEvent* event)
{
    if (event->type() == RetranslateEvent::EventType) {
        fill();
        return true;
    }
    return IContentWgt::event(event);
}
