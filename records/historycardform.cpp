/*
 * Builds the card record form in one of two kinds, DataLog or AlarmHistory. The kind decides the
 * table's columns, whether level buttons exist, and which message-bus signals are sent and
 * received. Clicks turn the edits' dates into a range through CardRecordRules and emit a request
 * on the bus. The bus's finish signals come back to slotRowsFinish or slotFileFinish, which act
 * only while the reply decoder names this form's device. One single-shot timer with two wait
 * flags, one for rows and one for an export, guards each request: awaitAnswer starts it,
 * answerArrived stops it once both flags are clear, and slotAnswerTimeout gives the buttons back.
 */
#include "records/historycardform.h"

#include "app/appcontext.h"
#include "app/filedialog.h"
#include "app/messagebus.h"
#include "app/prompt.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "decode/snmpdataparser.h"
#include "records/cardrecordrules.h"
#include "records/exportpath.h"
#include "widgets/extendpagenavigator.h"
#include "widgets/fileicon.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Time edits ignore the mouse wheel, as every time edit of the program.
class NoWheelDateTimeEdit : public QDateTimeEdit
{
public:
    using QDateTimeEdit::QDateTimeEdit;

protected:
    // Ignoring the event lets Qt pass the wheel on to the parent widget, so scrolling over an edit
    // never changes its date.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

// The dictionary text of a label key, with a colon appended.
QString withColon(const char* source) { return dictText(source) + QStringLiteral(":"); }

constexpr int kCentred = Qt::AlignHCenter | Qt::AlignVCenter; // 132

} // namespace

HistoryCardForm::HistoryCardForm(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind)
{
    m_answerTimer = new QTimer(this);
    // Single-shot, so each request restarts one wait of kAnswerTimeoutMs, and a missing answer
    // fires slotAnswerTimeout once.
    m_answerTimer->setSingleShot(true);
    m_answerTimer->setInterval(CardRecordRules::kAnswerTimeoutMs);
    connect(m_answerTimer, &QTimer::timeout, this, &HistoryCardForm::slotAnswerTimeout);
    initUi();
    initConnections();
    retranslate();
}

HistoryCardForm::~HistoryCardForm() = default;

void HistoryCardForm::initUi()
{
    m_deviceTypeLabel = new QLabel(this);
    m_deviceTypeLabel->setMinimumSize(50, 30);
    m_deviceLabel = new QLabel(QStringLiteral("UPS"), this);
    m_deviceLabel->setMinimumSize(100, 30);
    m_dateTimeLabel = new QLabel(this);
    m_dateTimeLabel->setMinimumSize(50, 30);
    m_dashLabel = new QLabel(QStringLiteral("一"), this);

    auto* firstRow = new QHBoxLayout;
    firstRow->addWidget(m_deviceTypeLabel);
    firstRow->addWidget(m_deviceLabel);
    // Only the alarm kind gets the level label and three checkable buttons, all unchecked. For
    // DataLog, m_levelButtons stays empty and m_levelLabel stays null.
    if (m_kind == AlarmHistory) {
        m_levelLabel = new QLabel(this);
        m_levelLabel->setMinimumSize(50, 30);
        firstRow->addWidget(m_levelLabel);
        for (int i = 0; i < 3; ++i) {
            auto* button = new QPushButton(this);
            button->setObjectName(QStringLiteral("CheckBtn"));
            button->setCheckable(true);
            button->setChecked(false);
            button->setMinimumSize(85, 30);
            m_levelButtons << button;
            firstRow->addWidget(button);
        }
    }
    firstRow->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    const QDateTime now = QDateTime::currentDateTime();
    // Both edits share one setup and differ only in minimum width (50 for the start, 100 for the
    // end). Both start at one captured current time, so they show the same second.
    auto makeEdit = [this, &now](int minimumWidth) {
        auto* edit = new NoWheelDateTimeEdit(this);
        edit->setObjectName(QStringLiteral("ExtendDateTimeEdit"));
        edit->setCalendarPopup(true);
        edit->setMinimumDateTime(CardRecordRules::minimumDateTime());
        // QDateTimeEdit shows the special value text while its value equals its minimum, so an
        // edit set to CardRecordRules::minimumDateTime() appears blank; slotClearBtnClick relies
        // on this.
        edit->setSpecialValueText(QStringLiteral(" "));
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        edit->setDateTime(now);
        edit->setMinimumSize(minimumWidth, 30);
        return edit;
    };
    m_startEdit = makeEdit(50);
    m_endEdit = makeEdit(100);

    // The pictures of the history record page's serial form.
    m_downloadBtn = new QPushButton(this);
    m_downloadBtn->setObjectName(QStringLiteral("RecordDownload"));
    m_downloadBtn->setIcon(fileIcon(QStringLiteral(":/eZEV/DownRecord.png")));
    m_downloadBtn->setIconSize(QSize(24, 24));
    m_clearBtn = new QPushButton(this);
    m_saveBtn = new QPushButton(this);
    m_saveBtn->setObjectName(QStringLiteral("OpenFile"));
    m_saveBtn->setIcon(fileIcon(QStringLiteral(":/eZEV/ExportData.png")));
    m_saveBtn->setIconSize(QSize(24, 24));
    for (QPushButton* button : {m_downloadBtn, m_clearBtn, m_saveBtn})
        button->setMinimumSize(30, 30);

    auto* secondRow = new QHBoxLayout;
    secondRow->addWidget(m_dateTimeLabel);
    secondRow->addWidget(m_startEdit);
    secondRow->addWidget(m_dashLabel);
    secondRow->addWidget(m_endEdit);
    secondRow->addWidget(m_downloadBtn);
    secondRow->addWidget(m_clearBtn);
    secondRow->addWidget(m_saveBtn);
    secondRow->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_table = new QTableWidget(this);
    m_table->horizontalHeader()->setVisible(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->setVisible(false);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Five columns for DataLog and four for alarms, matching the header lists in retranslate.
    // slotRowsFinish stops each row at columnCount, so changing the count here needs the same
    // change to the headers.
    m_table->setColumnCount(m_kind == DataLog ? 5 : 4);
    // The card's names (the data log's parameter, the alarm's event) and the
    // times are the longest texts: their columns are as wide as they are,
    // the others share the rest, so no cell shows a text cut off.
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // The last column index is 4 for DataLog and 3 for alarms, so the time column is sized to its
    // contents while the others stretch.
    m_table->horizontalHeader()->setSectionResizeMode(m_table->columnCount() - 1, QHeaderView::ResizeToContents);

    m_navigator = new ExtendPagenavigator(3);
    m_navigator->setParent(this);

    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    column->addLayout(firstRow);
    column->addLayout(secondRow);
    column->addWidget(m_table);
    column->addWidget(m_navigator);

    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(20);
    grid->setContentsMargins(20, 10, 20, 20);
    grid->addLayout(column, 0, 0);
}

void HistoryCardForm::initConnections()
{
    connect(m_downloadBtn, &QPushButton::clicked, this, &HistoryCardForm::slotDownloadBtnClick);
    connect(m_clearBtn, &QPushButton::clicked, this, &HistoryCardForm::slotClearBtnClick);
    connect(m_saveBtn, &QPushButton::clicked, this, &HistoryCardForm::slotSaveBtnClick);
    connect(m_navigator, &ExtendPagenavigator::sigCurPageChanged, this, &HistoryCardForm::slotTableCurPageChanged);

    // Each kind wires only its own three request signals and two finish signals, so a DataLog form
    // never reacts to alarm answers, and the other way round. Both kinds' finish signals land in
    // the same two slots.
    CMessageBus* bus = AppContext::instance().messageBus();
    if (m_kind == DataLog) {
        connect(this, &HistoryCardForm::sigSNMPHistoryRecordDownload, bus, &CMessageBus::sigSNMPHistoryRecordDownload);
        connect(this, &HistoryCardForm::sigSnmpLogSkipPageInfoDownload, bus,
                &CMessageBus::sigSnmpLogSkipPageInfoDownload);
        connect(this, &HistoryCardForm::sigSNMPDownloadHistoryFiles, bus, &CMessageBus::sigSNMPDownloadHistoryFiles);
        connect(bus, &CMessageBus::sigSNMPHistoryRecordDownloadFinish, this, &HistoryCardForm::slotRowsFinish);
        connect(bus, &CMessageBus::sigSNMPDownloadHistoryFilesFinish, this, &HistoryCardForm::slotFileFinish);
    } else {
        connect(this, &HistoryCardForm::sigSNMPHistoryAlarmsDownload, bus, &CMessageBus::sigSNMPHistoryAlarmsDownload);
        connect(this, &HistoryCardForm::sigSNMPHistoryAlarmsSkipPageInfoDownload, bus,
                &CMessageBus::sigSNMPHistoryAlarmsSkipPageInfoDownload);
        connect(this, &HistoryCardForm::sigSNMPDownloadHistAlarmsFiles, bus,
                &CMessageBus::sigSNMPDownloadHistAlarmsFiles);
        connect(bus, &CMessageBus::sigSNMPHistoryAlarmsDownloadFinish, this, &HistoryCardForm::slotRowsFinish);
        connect(bus, &CMessageBus::sigSNMPDownloadHisAlarmsFilesFinish, this, &HistoryCardForm::slotFileFinish);
    }
}

void HistoryCardForm::retranslate()
{
    m_deviceTypeLabel->setText(withColon("设备类型"));
    m_dateTimeLabel->setText(withColon("时间日期"));
    m_downloadBtn->setToolTip(dictText("下载"));
    m_clearBtn->setText(dictText("清空"));
    m_clearBtn->setToolTip(dictText("清空"));
    m_saveBtn->setToolTip(dictText("保存"));
    QStringList headers;
    if (m_kind == DataLog) {
        for (const char* key : {"序号", "设备类型", "参数", "值", "时间"})
            headers << dictText(key);
    } else {
        for (const char* key : {"序号", "设备类型", "事件", "时间"})
            headers << dictText(key);
        // Set only in this branch, because m_levelLabel exists only for the alarm kind.
        m_levelLabel->setText(withColon("事件级别"));
        const char* const levels[] = {"普通事件", "一般告警", "严重告警"};
        // The loop follows m_levelButtons' size, which is 3 here, matching the three level keys.
        for (int i = 0; i < m_levelButtons.size(); ++i)
            m_levelButtons.at(i)->setText(dictText(levels[i]));
    }
    m_table->setHorizontalHeaderLabels(headers);
    const int language = getLanguageId();
    // Language 0 gives Chinese (China) calendars and 1 gives English (United States). Any other id
    // leaves the calendars' locale as it was.
    if (language == 0 || language == 1) {
        const QLocale locale = language == 0 ? QLocale(QLocale::Chinese, QLocale::China)
                                             : QLocale(QLocale::English, QLocale::UnitedStates);
        for (QDateTimeEdit* edit : {m_startEdit, m_endEdit})
            edit->calendarWidget()->setLocale(locale);
    }
}

bool HistoryCardForm::event(QEvent* event)
{
    // Consumed here and not passed on to QWidget.
    if (event->type() == RetranslateEvent::EventType) {
        retranslate();
        return true;
    }
    return QWidget::event(event);
}

void HistoryCardForm::hideEvent(QHideEvent* event)
{
    // Only a hide the program asks for, such as closing the page, drops both waits; a spontaneous
    // hide from the window system keeps the timer running. After this, slotFileFinish refuses a
    // late export because m_waitingFile is false.
    if (!event->spontaneous()) {
        m_answerTimer->stop();
        m_waitingRows = false;
        m_waitingFile = false;
    }
    QWidget::hideEvent(event);
}

void HistoryCardForm::setAnswerTimeoutMs(int ms) { m_answerTimer->setInterval(ms); }

int HistoryCardForm::answerTimeoutMs() const { return m_answerTimer->interval(); }

// Reads only the timer, not the flags: true from a request until its answer, the timeout or a
// hide.
bool HistoryCardForm::waitingForAnswer() const { return m_answerTimer->isActive(); }

QStringList HistoryCardForm::levelCodes() const
{
    // Any count other than three, such as DataLog's none, yields no codes instead of reading
    // buttons that do not exist.
    if (m_levelButtons.size() != 3)
        return {};
    return CardRecordRules::alarmLevelCodes(m_levelButtons.at(0)->isChecked(), m_levelButtons.at(1)->isChecked(),
                                            m_levelButtons.at(2)->isChecked());
}

// Clear is left out: it only changes the edits and sends nothing, so it stays usable during a
// wait.
void HistoryCardForm::setButtonsEnabled(bool enabled)
{
    m_saveBtn->setEnabled(enabled);
    m_downloadBtn->setEnabled(enabled);
}

void HistoryCardForm::clearCells()
{
    m_table->clearContents();
}

void HistoryCardForm::prepareOpening()
{
    setButtonsEnabled(false);
    const QDateTime now = QDateTime::currentDateTime();
    m_startEdit->setDateTime(now);
    m_endEdit->setDateTime(now);
    // Paging shrinks to a single page until an answer sets the real count.
    m_navigator->setMaxPage(1);
    clearCells();
    // The main window's first page after opening has no range.
    m_queryStart.clear();
    m_queryEnd.clear();
    // An export wait from before the opening is dropped, so slotFileFinish refuses its late
    // answer.
    m_waitingFile = false;
    // Nothing is sent here, yet a row wait starts. The first page's answer in slotRowsFinish, or
    // the timeout, is what enables the buttons again.
    awaitAnswer(false);
}

// A flag per request kind lets a row request and an export overlap. Restarting the shared timer
// gives the newest request a full interval: an export sent 3 s into a row wait moves the deadline
// to 3 s plus the interval.
void HistoryCardForm::awaitAnswer(bool file)
{
    (file ? m_waitingFile : m_waitingRows) = true;
    m_answerTimer->start();
}

void HistoryCardForm::answerArrived(bool file)
{
    (file ? m_waitingFile : m_waitingRows) = false;
    // With one kind still outstanding, for example an export after the rows have arrived, the
    // timer keeps running.
    if (!m_waitingRows && !m_waitingFile)
        m_answerTimer->stop();
}

void HistoryCardForm::slotAnswerTimeout()
{
    // One timer serves both kinds, so both waits end together.
    m_waitingRows = false;
    m_waitingFile = false;
    setButtonsEnabled(true);
    showPromptBox(dictText("通信失败"), this);
}

bool HistoryCardForm::answerIsOurs() const
{
    // Without a device nothing counts as ours, so a form that was never given one ignores every
    // answer.
    if (m_device.isEmpty())
        return false;
    SnmpDataParser* parser = AppContext::instance().snmpDataParser();
    // A missing decoder also counts as not ours.
    return parser && parser->answeringDevice() == m_device;
}

void HistoryCardForm::slotDownloadBtnClick()
{
    // Without a device nothing is sent and the buttons stay as they are.
    if (m_device.isEmpty())
        return;
    setButtonsEnabled(false);
    // A new query resets paging to one page until its answer sets the count.
    m_navigator->setMaxPage(1);
    const CardRecordRules::DateRange range =
        CardRecordRules::dateRange(m_startEdit->dateTime(), m_endEdit->dateTime());
    // The wait starts before the emit, so an answer delivered during the emit already finds the
    // rows flag set and stops the timer.
    awaitAnswer(false);
    // Only the DataLog query remembers its range, because its page requests send the range again.
    // Alarm page requests carry the page number alone.
    if (m_kind == DataLog) {
        m_queryStart = range.start;
        m_queryEnd = range.end;
        emit sigSNMPHistoryRecordDownload(m_device, range.start, range.end);
    } else {
        emit sigSNMPHistoryAlarmsDownload(m_device, range.start, range.end, levelCodes());
    }
}

void HistoryCardForm::slotClearBtnClick()
{
    // Both edits go to minimumDateTime(), which their special value text shows blank. Nothing is
    // sent until download or save is clicked.
    m_startEdit->setDateTime(CardRecordRules::minimumDateTime());
    m_endEdit->setDateTime(CardRecordRules::minimumDateTime());
}

void HistoryCardForm::slotTableCurPageChanged(int page)
{
    if (m_device.isEmpty())
        return;
    // A page change starts a row wait but leaves the buttons enabled.
    awaitAnswer(false);
    // The card continues the query it was last given: the page keeps its range.
    if (m_kind == DataLog)
        emit sigSnmpLogSkipPageInfoDownload(m_device, page, m_queryStart, m_queryEnd);
    else
        emit sigSNMPHistoryAlarmsSkipPageInfoDownload(m_device, page);
}

// The device check comes first, so an answer for another device leaves the table, navigator and
// waits untouched. current and total are not read: the page count alone drives the navigator.
void HistoryCardForm::slotRowsFinish(const QList<QStringList>& rows, int current, int pages, int total)
{
    Q_UNUSED(current)
    Q_UNUSED(total)
    if (!answerIsOurs())
        return;
    answerArrived(false);
    setButtonsEnabled(true);
    clearCells();
    // The row count is fixed at kPageRows whatever arrives, so a short last page shows empty rows
    // below its records.
    m_table->setRowCount(CardRecordRules::kPageRows);
    // The rows kept by CardRecordRules::pageRows are stored and returned by shownRows().
    m_shownRows = CardRecordRules::pageRows(rows);
    const int columns = m_table->columnCount();
    for (int i = 0; i < m_shownRows.size(); ++i) {
        const QStringList& row = m_shownRows.at(i);
        // Texts past the column count are skipped, and texts missing at a row's end leave their
        // cells empty. For example, a three-text row in a four-column table leaves the last cell
        // empty.
        for (int j = 0; j < columns && j < row.size(); ++j) {
            QTableWidgetItem* item = m_table->item(i, j);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(kCentred);
                m_table->setItem(i, j, item);
            }
            item->setText(row.at(j));
        }
    }
    // Set after the cells are filled. Per the header, an unchanged count keeps the current page.
    m_navigator->setMaxPage(pages);
}

void HistoryCardForm::slotSaveBtnClick()
{
    if (m_device.isEmpty())
        return;
    const CardRecordRules::DateRange range =
        CardRecordRules::dateRange(m_startEdit->dateTime(), m_endEdit->dateTime());
    // Unlike download, save leaves the buttons enabled; only the export flag and the timer are
    // set.
    awaitAnswer(true);
    if (m_kind == DataLog)
        emit sigSNMPDownloadHistoryFiles(m_device, range.start, range.end);
    else
        emit sigSNMPDownloadHistAlarmsFiles(m_device, range.start, range.end, levelCodes());
}

void HistoryCardForm::slotFileFinish(const QString& text)
{
    // An export is taken only while an export wait runs, so one arriving after a timeout, a hide
    // or a new opening is dropped.
    if (!answerIsOurs() || !m_waitingFile)
        return;
    answerArrived(true);
    const bool dataLog = m_kind == DataLog;
    const QString name = defaultExportPath(dataLog ? QStringLiteral("HisData") : QStringLiteral("HisAlarms"));
    // The dialog title is looked up under a different translation context for each kind.
    const char* context = dataLog ? "HistoryRecordWgt" : "HistoryAlarmWgt";
    const QString path = chooseSaveFile(this, QCoreApplication::translate(context, "ExportRecord"), name,
                                        dataLog ? QStringLiteral("Save-File (*.csv)")
                                                : QStringLiteral("Save-File (*.html)"));
    // The text goes out in GB2312 for DataLog and UTF-8 for alarms, and the result of the write
    // picks which prompt appears.
    const bool written =
        CardRecordRules::writeCardExport(path, text, dataLog ? QByteArrayLiteral("GB2312") : QByteArrayLiteral("UTF-8"));
    showPromptBox(dictText(written ? "文件写入成功" : "文件写入失败"), this);
}
