#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;

// The paging control under a record table: "<<", three blocks of clickable
// page numbers separated by ".." gaps, ">>", and an edit for a page number
// ("第 [ ] 页"). The owner sets the page count and reads the current page;
// the control only tells it, by sigCurPageChanged, that the user chose
// another page.
//
// - The block size is fixed at construction: odd and at least 3 (below 3
//   gives 3, an even size is raised by one), so there are 3 x block size
//   page labels. Which pages they name follows pageLabelLayout().
// - It starts with one page, page 1 current.
// - setMaxPage with a new count returns to page 1 and emits nothing.
// - Page requests are clamped to 1..page count; a request for the page
//   already current does nothing and emits nothing.
// - A click (mouse release, any button) on "<<", ">>" or a page label asks
//   for the page before, after or named, and clears the page edit.
// - Return or keypad Enter in the page edit asks for the typed page (an
//   empty edit asks for page 0, clamped to 1); the edit keeps its text. The
//   edit accepts 1 to 10000000.
// - The current page's label carries the dynamic property
//   "currentPage" = "true" for the style sheet; every page label and the
//   arrows carry "page" = "true".
// - A RetranslateEvent sets the "第" / "页" texts again.
// Parts are found by object name: "PageLabel" (every page label, in
// order), "PreviousPage", "NextPage", "LeftGap", "RightGap", "PageEdit".
class ExtendPagenavigator : public QWidget
{
    Q_OBJECT
public:
    explicit ExtendPagenavigator(int blockSize = 3, QWidget* parent = nullptr);
    ~ExtendPagenavigator() override;

    int getMaxPage() const { return m_maxPage; }
    int getCurrentPage() const { return m_currentPage; }
    int blockSize() const { return m_blockSize; }

    void setMaxPage(int count);
    void setCurrentPage(int page, bool notify = false);

signals:
    void sigCurPageChanged(int page);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initUi();
    void initPageLabels();
    void updatePageLabels();
    void retranslate();

    int m_blockSize = 3;
    int m_maxPage = 1;
    int m_currentPage = 1;
    QList<QLabel*> m_pageLabels;
    QLabel* m_previousLabel = nullptr;
    QLabel* m_leftGapLabel = nullptr;
    QLabel* m_rightGapLabel = nullptr;
    QLabel* m_nextLabel = nullptr;
    QLabel* m_prefixLabel = nullptr;
    QLabel* m_suffixLabel = nullptr;
    QLineEdit* m_pageEdit = nullptr;
    QWidget* m_leftBlock = nullptr;
    QWidget* m_middleBlock = nullptr;
    QWidget* m_rightBlock = nullptr;
};
