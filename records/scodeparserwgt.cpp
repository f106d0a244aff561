/*
 * Shows an SCode record, or one typed code line, as text and decodes it into one table tab per
 * code group. Records and lines come from the message bus. Each decoding clears the text and the
 * tabs and then refills them, in that order. The static helpers build the face, clear the tabs and
 * build a group's tab. The group's tab is built from ScodeRules::decodeGroup and the SCode texts
 * that DeviceInfoMgr provides. The typed decoding page uses the same helpers.
 */
#include "records/scodeparserwgt.h"

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/textdictionary.h"
#include "app/writegate.h"
#include "model/deviceinfomgr.h"
#include "records/scoderules.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>

using namespace EXmlParser;

namespace {

// The tooltip repeats the text so that a cell cut short in a stretched column can still be read.
QTableWidgetItem* centredCell(const QString& text, bool withToolTip = true)
{
    auto* cell = new QTableWidgetItem(text);
    if (withToolTip)
        cell->setToolTip(text);
    cell->setTextAlignment(Qt::AlignCenter);
    return cell;
}

} // namespace

SCodeParserWgt::SCodeParserWgt(QWidget* parent)
    : IContentWgt(parent)
{
    // Sets m_text and m_tabs through their references; nothing else may use them before this call.
    buildDecodingFace(this, m_text, m_tabs);
    m_text->setReadOnly(true);

    if (CMessageBus* bus = AppContext::instance().messageBus()) {
        connect(bus, &CMessageBus::sigScodeDataParser, this, &SCodeParserWgt::slotScodeDataParser);
        connect(bus, &CMessageBus::sigSingleScodePsrser, this, &SCodeParserWgt::slotSingleScodePsrser);
    }
}

SCodeLogTable SCodeParserWgt::scodeLogTable()
{
    DeviceInfoMgr* mgr = AppContext::instance().deviceInfoMgr();
    // Without a device manager the table is empty, so decodeGroup finds no model and each tab
    // stays an empty table.
    return mgr ? mgr->getSCodeLogTable() : SCodeLogTable();
}

void SCodeParserWgt::slotScodeDataParser(int index, const QString& modelType, const DeviceScodeData& record)
{
    // The gate of the device selected now; it shows "UPS解锁" when locked.
    if (!UpsWriteGate::pass(AppContext::instance().currentDeviceName(), this))
        return;
    printScodeRecord(record, index);
    decodeScodeRecord(record, modelType);
}

void SCodeParserWgt::printScodeRecord(const DeviceScodeData& record, int index)
{
    m_text->clear();
    // index is zero-based and the header counts from 1: index 0 gives position 1.
    m_text->append(ScodeRules::recordHeader(index + 1, record));
    for (const SCodeDataItem& item : record.items)
        m_text->append(ScodeRules::codeLine(item).mid(2));
}

void SCodeParserWgt::decodeScodeRecord(const DeviceScodeData& record, const QString& modelType)
{
    // Old tabs go first, because addScodeGroupTab appends after whatever tabs exist.
    removeScodeTabs(m_tabs);
    // The table is fetched once per record, not once per group.
    const SCodeLogTable table = scodeLogTable();
    // One tab per item in record order; two items with the same category give two tabs.
    for (const SCodeDataItem& item : record.items)
        addScodeGroupTab(m_tabs, item.category, modelType, item.content, table);
}

void SCodeParserWgt::slotSingleScodePsrser(const QString& line, const QString& modelType)
{
    m_text->clear();
    m_text->append(line);
    // Tabs are removed before the split check, so a line that does not split leaves the text and
    // no tabs.
    removeScodeTabs(m_tabs);
    QString group;
    QStringList words;
    if (!ScodeRules::splitCodeLine(line, group, words))
        return;
    addScodeGroupTab(m_tabs, group, modelType, words, scodeLogTable());
}

void SCodeParserWgt::buildDecodingFace(QWidget* page, QTextEdit*& text, QTabWidget*& tabs)
{
    page->setMinimumSize(720, 400);
    auto* grid = new QGridLayout(page);
    grid->setSpacing(10);
    grid->setContentsMargins(10, 10, 10, 10);
    text = new QTextEdit(page);
    text->setMaximumWidth(250);
    grid->addWidget(text, 0, 0);
    tabs = new QTabWidget(page);
    grid->addWidget(tabs, 0, 1);
}

void SCodeParserWgt::removeScodeTabs(QTabWidget* tabs)
{
    // removeTab does not delete the page widget, so each page is deleted after it is taken out;
    // index 0 is always the next remaining tab.
    while (tabs->count() > 0) {
        QWidget* page = tabs->widget(0);
        tabs->removeTab(0);
        delete page;
    }
}

QTableWidget* SCodeParserWgt::addScodeGroupTab(QTabWidget* tabs, const QString& group, const QString& modelType,
                                               const QStringList& words, const SCodeLogTable& table)
{
    auto* view = new QTableWidget(tabs);
    tabs->addTab(view, group);
    view->setFocusPolicy(Qt::NoFocus);
    view->horizontalHeader()->setVisible(false);
    view->verticalHeader()->setVisible(false);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(false);

    const ScodeRules::DecodedGroup decoded = ScodeRules::decodeGroup(group, modelType, words, table);
    // An unknown model still leaves an empty tab titled with the group.
    if (!decoded.modelKnown)
        return view;
    view->setColumnCount(2);
    view->setRowCount(decoded.fields.size());
    for (int row = 0; row < decoded.fields.size(); ++row) {
        const ScodeRules::DecodedField& field = decoded.fields.at(row);
        view->setItem(row, 0, centredCell(dictText(field.name)));
        // A field whose digit matched no option shows "NULL", with no tooltip.
        QTableWidgetItem* meaning = field.chosen ? centredCell(dictText(field.option))
                                                 : centredCell(QStringLiteral("NULL"), false);
        // decodeGroup sets fault only outside the S0 and S1 groups, for an option that reads "故障".
        if (field.fault)
            meaning->setForeground(Qt::red);
        view->setItem(row, 1, meaning);
    }
    return view;
}
