#pragma once

#include <QString>

class QDockWidget;
class QTableWidget;
class QWidget;

// The frame of the sub-pages of the settings containers (passwords, PC
// shutdown): the page's grid holds a fixed "CommandContorl" dock (no
// features, at least 200 x 100) titled with the dictionary text of
// titleSource, whose "DockContentWgt" holds one table of `columns` columns
// with hidden headers, stretched sections, no focus, whole-row selection
// and no editing.
struct SubPageFrame {
    QDockWidget* dock = nullptr;
    QWidget* content = nullptr;
    QTableWidget* table = nullptr;
};
SubPageFrame buildSubPageFrame(QWidget* page, const QString& titleSource, int columns);
