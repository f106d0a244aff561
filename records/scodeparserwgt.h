#pragma once

#include "frame/icontentwgt.h"
#include "model/scodelogtable.h"

class QTabWidget;
class QTableWidget;
class QTextEdit;

// The SCode decoding page (page kind 21): shows a record or a single
// code-word line handed over by the SCode record page (bus signals
// sigScodeDataParser and sigSingleScodePsrser) as text, and one tab per
// code group with the name and meaning of every coded digit, taken from
// the SCode texts of the model type (ScodeRules::decodeGroup).
//
// - A record is shown only while the device selected in the device list is
//   unlocked ("1"); locked ("2") shows "UPS解锁" and keeps what the page
//   showed; any other state ends silently.
// - A line is always shown; it gives a tab only when it splits into one
//   group and one word part.
// - Every decoding removes the previous tabs first. Fields of the A groups
//   whose meaning is "故障" are red. The tab builder is shared with the
//   typed decoding page. The frame's buttons change nothing.
class SCodeParserWgt : public IContentWgt
{
    Q_OBJECT
public:
    explicit SCodeParserWgt(QWidget* parent = nullptr);

    void OkBtnClicked() override {}
    void CancelBtnClicked() override {}
    void CloseBtnClicked() override {}
    void setDeviceJson(const QJsonObject&) override {}

    void printScodeRecord(const EXmlParser::DeviceScodeData& record, int index);
    void decodeScodeRecord(const EXmlParser::DeviceScodeData& record, const QString& modelType);

    // The tab of one group: a two-column table added after the existing
    // tabs, titled with the group name; one row per field of the group.
    static QTableWidget* addScodeGroupTab(QTabWidget* tabs, const QString& group, const QString& modelType,
                                          const QStringList& words, const EXmlParser::SCodeLogTable& table);
    // The face both decoding pages share: the text box (at most 250 wide)
    // left of the tab widget, on a 720 x 400 page at the least.
    static void buildDecodingFace(QWidget* page, QTextEdit*& text, QTabWidget*& tabs);
    // Removes every tab and destroys its table.
    static void removeScodeTabs(QTabWidget* tabs);
    // The SCode texts of the description loader (empty without one).
    static EXmlParser::SCodeLogTable scodeLogTable();

    QTextEdit* textBox() const { return m_text; }
    QTabWidget* tabs() const { return m_tabs; }

public slots:
    void slotScodeDataParser(int index, const QString& modelType, const EXmlParser::DeviceScodeData& record);
    void slotSingleScodePsrser(const QString& line, const QString& modelType);

private:
    QTextEdit* m_text = nullptr;
    QTabWidget* m_tabs = nullptr;
};
