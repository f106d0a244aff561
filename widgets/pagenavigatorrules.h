#pragma once

#include <QStringList>
#include <QVector>

// What the page navigator shows for a block size B, a page count N and a
// current page P: 3 x B page labels in three blocks, the two ".." gaps
// between them and which label is the current page.
//
// Up to 3 x B pages every page has its own label (labels past N are
// hidden). Beyond that the first block always shows 1..B and the last
// block N-B+1..N; the middle block follows the current page:
// - near the start (P <= B + h + 1, h = (B - 1) / 2) it shows B+1..2B and
//   only the right gap is shown;
// - near the end (P >= N - B - h) it shows N-2B+1..N-B and only the left
//   gap is shown;
// - otherwise it is centred on P and both gaps are shown.
// Inputs are taken as given: the navigator clamps them before asking.
struct PageLabelLayout {
    QStringList texts;       // 3 x B texts, label by label
    QVector<bool> visible;   // 3 x B flags
    QVector<bool> current;   // 3 x B flags: the label names the current page
    bool leftGap = false;    // the ".." between the first and the middle block
    bool rightGap = false;   // the ".." between the middle and the last block
};

// The block size the navigator uses for a requested one: odd, at least 3
// (below 3 gives 3, an even size is raised by one).
int pageBlockSize(int requested);

// A page number clamped to 1..pageCount (a page count below 1 counts as 1).
int clampPage(int page, int pageCount);

PageLabelLayout pageLabelLayout(int blockSize, int pageCount, int currentPage);
