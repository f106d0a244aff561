/*
 * Builds a page selector row: previous and next arrows, three blocks of numbered page labels with
 * gap markers between them, and an edit box for typing a page. The labels are created once, 3 x
 * block size of them. After that, updatePageLabels only rewrites their texts, current-page flags
 * and visibility from pageLabelLayout. Clicks and Enter reach the widget through its own event
 * filter and all go through setCurrentPage, which clamps the page and emits sigCurPageChanged when
 * the page changes. The constructor sets the block size before the labels are created, and creates
 * the labels before their first update.
 */
#include "widgets/extendpagenavigator.h"

#include "app/textdictionary.h"
#include "widgets/pagenavigatorrules.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>

#include <algorithm>

namespace {

constexpr int kMaxTypedPage = 10000000;

// The rules key on the dynamic properties page and currentPage, which initPageLabels and
// updatePageLabels set as the strings "true" or "false".
const char* const kStyleSheet =
    "QLabel[page=\"true\"]{padding:6px;}"
    "QLabel[currentPage=\"true\"]{color:rgb(190,0,0);border-radius:4px;"
    "background:qlineargradient(spread:reflect,x1:0,y1:0,x2:0,y2:1,"
    "stop:0 rgba(53,121,238,255),stop:1 rgba(0,202,237,255));}"
    "QLabel[page=\"true\"]:hover{color:white;border-radius:4px;"
    "background:qlineargradient(spread:reflect,x1:0,y1:0,x2:0,y2:1,"
    "stop:0 rgba(53,121,238,255),stop:1 rgba(0,202,237,255));}";

QWidget* makeGap(QWidget* parent)
{
    auto* gap = new QWidget(parent);
    gap->setMinimumSize(15, 0);
    gap->setBaseSize(15, 0);
    return gap;
}

QLabel* makeLabel(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

ExtendPagenavigator::ExtendPagenavigator(int blockSize, QWidget* parent) : QWidget(parent)
{
    initUi();
    m_blockSize = pageBlockSize(blockSize);
    initPageLabels();
    m_maxPage = 1;
    m_currentPage = 1;
    updatePageLabels();
    setStyleSheet(QLatin1String(kStyleSheet));
}

ExtendPagenavigator::~ExtendPagenavigator() = default;

void ExtendPagenavigator::initUi()
{
    m_previousLabel = makeLabel(QStringLiteral("<<"), "PreviousPage", this);
    m_leftGapLabel = makeLabel(QStringLiteral(".."), "LeftGap", this);
    m_rightGapLabel = makeLabel(QStringLiteral(".."), "RightGap", this);
    m_nextLabel = makeLabel(QStringLiteral(">>"), "NextPage", this);
    m_prefixLabel = makeLabel(QString(), "PagePrefix", this);
    m_suffixLabel = makeLabel(QString(), "PageSuffix", this);
    m_pageEdit = new QLineEdit(this);
    m_pageEdit->setObjectName(QStringLiteral("PageEdit"));
    m_pageEdit->setMinimumWidth(50);
    m_pageEdit->setMaximumWidth(50);
    m_pageEdit->setAlignment(Qt::AlignCenter);
    m_leftBlock = new QWidget(this);
    m_middleBlock = new QWidget(this);
    m_rightBlock = new QWidget(this);

    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(m_previousLabel);
    row->addWidget(makeGap(this));
    row->addWidget(m_leftBlock);
    row->addWidget(m_leftGapLabel);
    row->addWidget(m_middleBlock);
    row->addWidget(m_rightGapLabel);
    row->addWidget(m_rightBlock);
    row->addWidget(makeGap(this));
    row->addWidget(m_nextLabel);
    row->addWidget(m_prefixLabel);
    row->addWidget(m_pageEdit);
    row->addWidget(m_suffixLabel);
    // retranslate fills the prefix and suffix around the page edit with dictionary text.
    retranslate();
}

void ExtendPagenavigator::initPageLabels()
{
    m_pageEdit->installEventFilter(this);
    // Typed text is limited to whole numbers in 1..10000000. An empty edit still reads as 0 on
    // Enter, and clampPage handles that value.
    m_pageEdit->setValidator(new QIntValidator(1, kMaxTypedPage, m_pageEdit));

    for (QLabel* arrow : {m_nextLabel, m_previousLabel}) {
        arrow->setProperty("page", QStringLiteral("true"));
        arrow->installEventFilter(this);
    }

    QWidget* blocks[] = {m_leftBlock, m_middleBlock, m_rightBlock};
    for (QWidget* block : blocks) {
        auto* layout = new QHBoxLayout;
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
        block->setLayout(layout);
    }
    for (int i = 0; i < 3 * m_blockSize; ++i) {
        // Labels fill the blocks in order. With block size 4, labels 0-3 go to the left block, 4-7
        // to the middle and 8-11 to the right, first numbered 1 to 12.
        QWidget* block = blocks[i / m_blockSize];
        auto* label = new QLabel(QString::number(i + 1), block);
        label->setObjectName(QStringLiteral("PageLabel"));
        label->setProperty("page", QStringLiteral("true"));
        label->installEventFilter(this);
        m_pageLabels.append(label);
        block->layout()->addWidget(label);
    }
}

void ExtendPagenavigator::updatePageLabels()
{
    const PageLabelLayout layout = pageLabelLayout(m_blockSize, m_maxPage, m_currentPage);
    m_leftGapLabel->setVisible(layout.leftGap);
    m_rightGapLabel->setVisible(layout.rightGap);
    for (int i = 0; i < m_pageLabels.size(); ++i) {
        QLabel* label = m_pageLabels.at(i);
        label->setText(layout.texts.at(i));
        // The property is a string so that it matches the [currentPage="true"] selector.
        label->setProperty("currentPage", layout.current.at(i) ? QStringLiteral("true") : QStringLiteral("false"));
        // Setting a style sheet of its own makes the style read the
        // property again.
        label->setStyleSheet(QStringLiteral("/**/"));
        label->setVisible(layout.visible.at(i));
    }
}

void ExtendPagenavigator::setMaxPage(int count)
{
    // A count below 1 is raised to 1, and an unchanged count keeps the current page. A new count
    // resets the view to page 1 without emitting sigCurPageChanged.
    count = std::max(1, count);
    if (count == m_maxPage)
        return;
    m_maxPage = count;
    m_currentPage = 1;
    updatePageLabels();
}

void ExtendPagenavigator::setCurrentPage(int page, bool notify)
{
    page = clampPage(page, m_maxPage);
    // No signal is sent when the clamped page equals the current one.
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    updatePageLabels();
    if (notify)
        emit sigCurPageChanged(page);
}

bool ExtendPagenavigator::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        int page = 0;
        bool clicked = true;
        if (watched == m_previousLabel)
            page = m_currentPage - 1;
        else if (watched == m_nextLabel)
            page = m_currentPage + 1;
        else if (auto* label = qobject_cast<QLabel*>(watched); label && m_pageLabels.contains(label))
            page = label->text().toInt();
        else
            clicked = false;
        if (clicked) {
            // A click clears any typed page number before moving.
            if (!m_pageEdit->text().isEmpty())
                m_pageEdit->clear();
            setCurrentPage(page, true);
            // Returning true stops the release here, for arrows and number labels alike.
            return true;
        }
    } else if (event->type() == QEvent::KeyRelease && watched == m_pageEdit) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Return or Enter takes the typed number, and the edit keeps its text.
            setCurrentPage(m_pageEdit->text().toInt(), true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ExtendPagenavigator::event(QEvent* event)
{
    if (event->type() == RetranslateEvent::EventType) {
        retranslate();
        return true;
    }
    return QWidget::event(event);
}

void ExtendPagenavigator::retranslate()
{
    m_prefixLabel->setText(dictText("第") + QLatin1Char(' '));
    m_suffixLabel->setText(QLatin1Char(' ') + dictText("页"));
}
