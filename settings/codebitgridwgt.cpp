/*
 * Builds, loads and collects the code-bit grids. buildItems creates a dock, table and value edit
 * per group, loadValues ticks cells from the device's groups and stores each group it applied, and
 * collectChangedItems compares the ticks against those stored groups. m_tables, m_valueEdits,
 * m_loaded and m_isLoaded stay index-aligned, are emptied together by removeGrids and refilled by
 * buildItems, so no load or collect acts on a table until buildItems has made it. Edits are
 * tracked per cell through kLoadedCheckRole.
 */
#include "settings/codebitgridwgt.h"

#include "app/textdictionary.h"
#include "model/devicelistrole.h"
#include "settings/codebitrules.h"

#include <QDockWidget>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTableWidgetItem>

using namespace EXmlParser;

namespace {

// The check state the last load gave a cell; a cell ticked otherwise
// since holds the operator's choice (before the first load there is none).
constexpr int kLoadedCheckRole = Qt::UserRole + 1;

// A freshly built cell has no recorded state and so never counts as edited, which lets the first
// load set every cell.
bool isEdited(const QTableWidgetItem* cell)
{
    const QVariant loaded = cell->data(kLoadedCheckRole);
    return loaded.isValid() && loaded.toInt() != cell->checkState();
}

// Every cell of the grids.
template <typename Visit> void forEachCell(const QList<QTableWidget*>& tables, Visit visit)
{
    // Tables in order, each column by column; empty positions are skipped.
    for (QTableWidget* table : tables) {
        for (int c = 0; c < table->columnCount(); ++c) {
            for (int r = 0; r < table->rowCount(); ++r) {
                if (QTableWidgetItem* cell = table->item(r, c))
                    visit(cell);
            }
        }
    }
}

} // namespace

CodeBitGridForm::CodeBitGridForm(QWidget* parent) : QWidget(parent)
{
    m_layout = new QGridLayout(this);
    m_layout->setSpacing(5);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

CodeBitGridForm::~CodeBitGridForm() = default;

void CodeBitGridForm::removeGrids()
{
    m_tables.clear();
    m_valueEdits.clear();
    m_loaded.clear();
    m_isLoaded.clear();
    // takeAt(0) drains the layout until it returns null; deleting a dock also deletes its content
    // and table as children.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->setParent(nullptr);
            delete widget;
        }
        delete item;
    }
}

// Afterwards no table is left, so loads and collects do nothing until the next buildItems.
void SystemCodeSettingWgt::clearGrid() { removeGrids(); }

void CodeBitGridForm::buildItems(const QList<CodeGroup>& groups)
{
    removeGrids();
    for (int i = 0; i < groups.size(); ++i) {
        const CodeGroup& group = groups.at(i);
        auto* dock = new QDockWidget(this);
        dock->setObjectName(QStringLiteral("CommandContorl"));
        dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
        dock->setAllowedAreas(Qt::NoDockWidgetArea);
        dock->setWindowTitle(dictText(group.name));

        auto* content = new QWidget(dock);
        content->setObjectName(QStringLiteral("DockContentWgt"));
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto* contentLayout = new QGridLayout(content);
        contentLayout->setSpacing(0);
        contentLayout->setContentsMargins(0, 0, 0, 0);

        auto* table = new QTableWidget(content);
        table->setObjectName(group.name);
        table->setMinimumWidth(390);
        table->horizontalHeader()->hide();
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        table->verticalHeader()->hide();
        table->setFocusPolicy(Qt::NoFocus);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        contentLayout->addWidget(table, 0, 0);
        dock->setWidget(content);
        m_layout->addWidget(dock, 2 * i, 0);
        m_tables << table;

        auto* value = new QLineEdit(this);
        value->setReadOnly(true);
        value->setFixedHeight(20);
        value->setFixedWidth(70);
        value->setText(QStringLiteral("0"));
        m_layout->addWidget(value, 2 * i + 1, 0);
        m_valueEdits << value;

        // The placeholders keep the lists aligned with m_tables; false keeps the table out of
        // collectChangedItems until a load.
        m_loaded << CodeGroup();
        m_isLoaded << false;
    }

    for (int i = 0; i < groups.size(); ++i) {
        const QList<CodeBitInfo>& items = groups.at(i).items;
        QTableWidget* table = m_tables.at(i);
        const int n = items.size();
        table->setColumnCount((n + kRowsPerColumn - 1) / kRowsPerColumn);
        table->setRowCount(qMin(n, kRowsPerColumn));
        // cell counts only shown items, so shown cells pack without gaps while k keeps the bit
        // position: with 10 items and item 3 hidden, the table is 2 columns by 8 rows, item 4 sits
        // at row 3 of column 0, item 9 at row 0 of column 1, the rest stay empty.
        int cell = 0;
        for (int k = 0; k < n; ++k) {
            const CodeBitInfo& bit = items.at(k);
            if (!CodeBitRules::isShown(bit))
                continue;
            auto* item = new QTableWidgetItem(bit.name);
            item->setToolTip(bit.name);
            item->setTextAlignment(Qt::AlignCenter);
            item->setData(TableItemRole::BitIndex, k);
            // This state is not recorded as loaded, so the first load overwrites it even if the
            // operator ticked the cell.
            item->setCheckState(CodeBitRules::isSet(bit) ? Qt::Checked : Qt::Unchecked);
            table->setItem(cell % kRowsPerColumn, cell / kRowsPerColumn, item);
            ++cell;
        }
        // Tall enough for its rows, so no grid scrolls while another has room.
        table->setMinimumHeight(table->rowCount() * table->verticalHeader()->defaultSectionSize()
                                + 2 * table->frameWidth());
    }
}

void CodeBitGridForm::loadValues(const QList<CodeGroup>& groups)
{
    // t advances only on a match, so a group with another name is dropped without using up a
    // table; later groups can still match it.
    int t = 0;
    for (const CodeGroup& group : groups) {
        if (t >= m_tables.size())
            break;
        QTableWidget* table = m_tables.at(t);
        if (group.name != table->objectName())
            continue;
        // The cells by the bit they stand for; only cells of this build's
        // positions are touched.
        for (int c = 0; c < table->columnCount(); ++c) {
            for (int r = 0; r < table->rowCount(); ++r) {
                QTableWidgetItem* cell = table->item(r, c);
                if (!cell)
                    continue;
                // A tick of the operator's stays through the loads.
                if (isEdited(cell))
                    continue;
                // A position beyond the incoming group's items reads as unset, so a shorter group
                // unticks the cells it does not reach.
                const int k = cell->data(TableItemRole::BitIndex).toInt();
                const bool set = k < group.items.size() && CodeBitRules::isSet(group.items.at(k));
                cell->setCheckState(set ? Qt::Checked : Qt::Unchecked);
                // Cells skipped as edited keep their earlier record and so stay edited through
                // this load.
                cell->setData(kLoadedCheckRole, int(cell->checkState()));
            }
        }
        // The value comes from the loaded group, not from the ticks: with shown items 0 and 2 set
        // it reads 5 even where an operator's untick was kept.
        m_valueEdits.at(t)->setText(QString::number(CodeBitRules::shownBits(group)));
        m_loaded[t] = group;
        m_isLoaded[t] = true;
        ++t;
    }
}

void CodeBitGridForm::forgetEdits()
{
    // Every cell now records its current tick, so hasEdits turns false and the next load
    // overwrites every cell.
    forEachCell(m_tables, [](QTableWidgetItem* cell) { cell->setData(kLoadedCheckRole, int(cell->checkState())); });
}

bool CodeBitGridForm::hasEdits() const
{
    bool edited = false;
    forEachCell(m_tables, [&edited](QTableWidgetItem* cell) { edited = edited || isEdited(cell); });
    return edited;
}

void CodeBitGridForm::collectChangedItems(const QList<CodeGroup>& groups, QList<SettingInfo>& out)
{
    Q_UNUSED(groups) // the writes are made from the groups as they were loaded
    for (int i = 0; i < m_tables.size(); ++i) {
        if (!m_isLoaded.at(i))
            continue;
        const CodeGroup& loaded = m_loaded.at(i);
        if (loaded.items.isEmpty())
            continue;
        QTableWidget* table = m_tables.at(i);
        // Positions of hidden items stay false; writeValue takes their bits from the loaded group
        // instead.
        QVector<bool> ticked(loaded.items.size(), false);
        bool changed = false;
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c = 0; c < table->columnCount(); ++c) {
                QTableWidgetItem* cell = table->item(r, c);
                if (!cell)
                    continue;
                const int k = cell->data(TableItemRole::BitIndex).toInt();
                if (k < 0 || k >= loaded.items.size())
                    continue;
                ticked[k] = cell->checkState() == Qt::Checked;
                // Only positions 0 to 15 count; a tick change at position 16 or later alone
                // produces no write.
                if (ticked[k] != CodeBitRules::isSet(loaded.items.at(k)) && CodeBitRules::bitValue(k) != 0)
                    changed = true;
            }
        }
        if (!changed)
            continue;
        SettingInfo write;
        // Example: loaded item 0 shown and set, 1 hidden and set, 2 shown and unset; unticking 0
        // and ticking 2 writes 2 | 4 = 6.
        write.registerIndex = loaded.items.first().registerIndex;
        write.value = QString::number(CodeBitRules::writeValue(loaded, ticked));
        out << write;
    }
}
