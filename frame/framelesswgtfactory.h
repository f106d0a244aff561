#pragma once

class CFramelessWgt;

// The page factory: builds the frame of a page kind (FRAMELESSWGTTYPE) on
// its first request, with the main widget as parent, its title, icon and
// maximum size and the page inside, and returns the same frame on every
// later request. A kind without a page (14, negative, above 22) gives null,
// also on every later request. Null, and nothing remembered, while there is
// no main widget. GUI thread only.
CFramelessWgt* createFramelessWgt(const int& kind);

// The frame of a kind when it was built already; never builds one.
CFramelessWgt* existingFramelessWgt(int kind);
