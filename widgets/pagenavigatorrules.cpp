/*
 * Pure rules behind the page navigator: the block size, the page clamp and the label texts and
 * flags.
 */
#include "widgets/pagenavigatorrules.h"

#include <algorithm>

int pageBlockSize(int requested)
{
    if (requested < 3)
        return 3;
    return requested % 2 == 0 ? requested + 1 : requested;
}

int clampPage(int page, int pageCount)
{
    // The inner max keeps the upper bound at least 1, so a page count of 0 still clamps any page
    // to 1.
    return std::max(1, std::min(page, std::max(1, pageCount)));
}

PageLabelLayout pageLabelLayout(int blockSize, int pageCount, int currentPage)
{
    const int b = blockSize;
    const int n = pageCount;
    const int p = currentPage;
    const int labels = 3 * b;
    PageLabelLayout layout;
    layout.visible.fill(false, labels);
    layout.current.fill(false, labels);
    QVector<int> pages(labels, 0);

    if (n <= labels) {
        for (int i = 0; i < labels; ++i) {
            pages[i] = i + 1;
            layout.visible[i] = i < n;
        }
    } else {
        const int h = (b - 1) / 2;
        int start = 0;
        // Example B=3, N=20, P=5: h=1, 5 <= 5, so the middle shows 4..6, which joins 1..3, and no
        // left gap is needed.
        if (p >= 1 && p <= b + h + 1) {
            start = b + 1;
            layout.rightGap = true;
        } else if (p >= n - b - h && p <= n) {
            // Example B=3, N=20: start 15, the middle shows 15..17, which runs straight into the
            // last block 18..20.
            start = n - 2 * b + 1;
            layout.leftGap = true;
        } else {
            // Example B=3, N=20, P=10: the middle shows 9..11, with gaps after 3 and before 18.
            start = p - h;
            layout.leftGap = true;
            layout.rightGap = true;
        }
        for (int i = 0; i < b; ++i) {
            pages[i] = i + 1;
            pages[b + i] = start + i;
            pages[labels - 1 - i] = n - i;
        }
        layout.visible.fill(true, labels);
    }
    for (int i = 0; i < labels; ++i) {
        layout.texts << QString::number(pages[i]);
        layout.current[i] = pages[i] == p;
    }
    return layout;
}
