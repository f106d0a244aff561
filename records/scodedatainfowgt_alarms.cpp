// The SCode record page's network-card face: the card's current alarms
// with their three level filters.

#include "records/scodedatainfowgt.h"

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "decode/snmpdataparser.h"
#include "records/scoderules.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

// Builds a grid holding one column: a row with the three filter buttons, the download button and a
// stretching spacer, and below it the alarm table.
void SCodeDataInfoWgt::buildCardFace()
{
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(10);
    grid->setContentsMargins(10, 10, 10, 10);
    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    grid->addLayout(column, 0, 0);

    auto* row = new QHBoxLayout;
    row->setSpacing(15);
    // Each call adds its button to the right of the last one, so the call order sets the order
    // All, General, Critical on screen.
    auto filterButton = [this, row](const char* objectName) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(objectName));
        button->setMinimumSize(85, 30);
        row->addWidget(button);
        return button;
    };
    m_allBtn = filterButton("AllAlarms");
    m_generalBtn = filterButton("GeneralAlarms");
    m_criticalBtn = filterButton("CriticalAlarms");
    m_downloadBtn = new QPushButton(this);
    m_downloadBtn->setObjectName(QStringLiteral("RecordDownload"));
    m_downloadBtn->setMinimumSize(30, 30);
    m_downloadBtn->setIcon(QIcon(QStringLiteral(":/eZEV/DownRecord.png")));
    m_downloadBtn->setIconSize(QSize(24, 24));
    row->addWidget(m_downloadBtn);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(row);

    m_alarmTable = new QTableWidget(this);
    // Four columns because filterAlarmRows writes exactly cells 0 to 3 of each kept row.
    m_alarmTable->setColumnCount(4);
    m_alarmTable->horizontalHeader()->setVisible(true);
    m_alarmTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_alarmTable->verticalHeader()->setVisible(false);
    m_alarmTable->setFocusPolicy(Qt::NoFocus);
    m_alarmTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_alarmTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    column->addWidget(m_alarmTable);

    connect(m_allBtn, &QPushButton::clicked, this, &SCodeDataInfoWgt::slotAllAlmDataParser);
    connect(m_generalBtn, &QPushButton::clicked, this, &SCodeDataInfoWgt::slotGeneralAlmParser);
    connect(m_criticalBtn, &QPushButton::clicked, this, &SCodeDataInfoWgt::slotCriticalAlmParser);
    connect(m_downloadBtn, &QPushButton::clicked, this, &SCodeDataInfoWgt::slotDownload);
    // Without a message bus the page neither gets alarm rows nor passes its download request on.
    if (CMessageBus* bus = AppContext::instance().messageBus()) {
        connect(bus, &CMessageBus::sigSNMPCurrentAlarmDownloadFinish, this,
                &SCodeDataInfoWgt::slotSNMPCurrentAlarmDownloadFinish);
        // Signal-to-signal connection: each emission of the page's sigSNMPCurrentAlarmsDownload is
        // re-emitted as the bus signal.
        connect(this, &SCodeDataInfoWgt::sigSNMPCurrentAlarmsDownload, bus,
                &CMessageBus::sigSNMPCurrentAlarmsDownload);
    }
}

void SCodeDataInfoWgt::slotSNMPCurrentAlarmDownloadFinish(const QList<QStringList>& rows)
{
    // The rows name no device: they count only while the card decoder
    // answers for this page's device.
    SnmpDataParser* parser = AppContext::instance().snmpDataParser();
    // Rows are dropped, and the table left as it was, in any edition other than 2, without a card
    // decoder, before a device is set, or while the decoder answers for another device.
    if (m_edition != 2 || !parser || m_deviceName.isEmpty() || parser->answeringDevice() != m_deviceName)
        return;
    // The rows are kept unfiltered so a later filter choice refilters them without a new download.
    m_alarmRows = rows;
    filterAlarmRows();
}

void SCodeDataInfoWgt::slotAllAlmDataParser()
{
    chooseFilter(0);
}

void SCodeDataInfoWgt::slotGeneralAlmParser()
{
    chooseFilter(1);
}

void SCodeDataInfoWgt::slotCriticalAlmParser()
{
    chooseFilter(2);
}

void SCodeDataInfoWgt::chooseFilter(int mode)
{
    if (m_edition != 2)
        return;
    // Modes 0 and 1 pick their own buttons; any other mode picks the critical button.
    const QPushButton* chosen = mode == 0 ? m_allBtn : mode == 1 ? m_generalBtn : m_criticalBtn;
    for (QPushButton* button : {m_allBtn, m_generalBtn, m_criticalBtn})
        button->setStyleSheet(button == chosen ? QStringLiteral("background:#CCE4F7;") : QString());
    // Kept so that rows arriving later are filtered the same way.
    m_filterMode = mode;
    filterAlarmRows();
}

void SCodeDataInfoWgt::filterAlarmRows()
{
    if (m_edition != 2)
        return;
    const QList<QStringList> kept = ScodeRules::filterAlarmRows(m_alarmRows, m_filterMode);
    // clearContents removes the items but keeps the row count; setRowCount then shrinks or grows
    // the table to the kept rows, e.g. 8 shown rows and 5 kept leave 5 rows to fill.
    m_alarmTable->clearContents();
    m_alarmTable->setRowCount(kept.size());
    for (int r = 0; r < kept.size(); ++r) {
        for (int c = 0; c < 4; ++c) {
            QTableWidgetItem* cell = m_alarmTable->item(r, c);
            if (!cell) {
                cell = new QTableWidgetItem;
                m_alarmTable->setItem(r, c, cell);
            }
            // value gives an empty string past the end of a row, so a row with fewer than four
            // fields shows blank cells; fields after the fourth, such as the level at index 4, are
            // never shown.
            cell->setText(kept.at(r).value(c));
            cell->setTextAlignment(Qt::AlignCenter);
        }
    }
}
