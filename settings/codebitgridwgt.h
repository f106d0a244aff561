#pragma once

#include "model/descriptionrecords.h"

#include <QList>
#include <QWidget>

class QGridLayout;
class QLineEdit;
class QTableWidget;

// The code-bit grids: each code group of a device (the bits of one 16-bit
// setting register) as a titled dock ("CommandContorl", content
// "DockContentWgt", title the dictionary text of the group's name) holding
// a table of check boxes, with a read-only edit below it showing the
// register value. The form lays them out in one column, group after group.
//
// buildItems makes one table per group, named after the group: the item at
// position k of the group (hidden items counted) stands for bit k; every
// shown item (bitStatus "true") gets one checkable cell, its name as text
// and tool tip and k in TableItemRole::BitIndex. Cells fill the table
// column by column, eight to a column; the table has ceil(n / 8) columns
// and min(n, 8) rows for n items, so trailing cells stay empty.
//
// loadValues ticks the cell of every shown item whose registerVal is not 0
// and shows the value of the shown set bits. Groups are matched to the
// tables in order by name; a group whose name is not the next table's is
// skipped.
//
// collectChangedItems appends, for each table whose ticks differ from the
// last load, one SettingInfo in its reset state with the group's register
// (the registerIndex of its first item) and the new register value: the
// ticked shown bits with the bits of the hidden items as last loaded, so a
// write never clears what the operator cannot see. A table not loaded
// since the last build is never collected. Ticks change nothing else; the
// value edits change only with a load.
//
// A load leaves the cells the operator ticked or unticked since the last
// load as they are (the device's values come in several blocks, each a
// load); forgetEdits makes the ticks shown those of the last load, so the
// next load sets every cell.
//
// No box, no bus, no device data: the page passes the lists in and the
// items out. GUI thread only.
class CodeBitGridForm : public QWidget
{
    Q_OBJECT
public:
    explicit CodeBitGridForm(QWidget* parent = nullptr);
    ~CodeBitGridForm() override;

    void buildItems(const QList<EXmlParser::CodeGroup>& groups);
    void loadValues(const QList<EXmlParser::CodeGroup>& groups);
    void collectChangedItems(const QList<EXmlParser::CodeGroup>& groups, QList<EXmlParser::SettingInfo>& out);
    void forgetEdits();
    bool hasEdits() const;

    const QList<QTableWidget*>& tables() const { return m_tables; }
    const QList<QLineEdit*>& valueEdits() const { return m_valueEdits; }

    // Cells per column of a grid.
    static constexpr int kRowsPerColumn = 8;

protected:
    // Deletes every dock and value edit.
    void removeGrids();

private:
    QGridLayout* m_layout = nullptr;
    QList<QTableWidget*> m_tables;
    QList<QLineEdit*> m_valueEdits;
    // The group each table showed at its last load (none before one).
    QList<EXmlParser::CodeGroup> m_loaded;
    QList<bool> m_isLoaded;
};

// The custom-code groups of the custom-code settings page.
class CustomSettingWgt : public CodeBitGridForm
{
    Q_OBJECT
public:
    explicit CustomSettingWgt(QWidget* parent = nullptr) : CodeBitGridForm(parent) {}
};

// The system-code groups of the rated settings page, which empties the
// form with clearGrid for a model without such groups.
class SystemCodeSettingWgt : public CodeBitGridForm
{
    Q_OBJECT
public:
    explicit SystemCodeSettingWgt(QWidget* parent = nullptr) : CodeBitGridForm(parent) {}

    void clearGrid();
};
