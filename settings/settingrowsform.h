#pragma once

#include "model/descriptionrecords.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QComboBox;
class QDateTimeEdit;
class QDockWidget;
class QLineEdit;
class QTableWidget;
class QValidator;

// The row form of the setting forms: a device's setting items as the rows
// of a three-column table inside a titled dock ("CommandContorl", content
// "DockContentWgt"). Row r shows item r: column 0 the item's label (the
// dictionary text of typeName), column 1 its current value in a read-only
// line editor, column 2 the editor its dataType names: "ComboBox" (entries
// optionList with the values optionValList, taking no focus), "LineEdit"
// (a QRegExpValidator of regExp when it has one, the placeholder from tips),
// "DateTimeEdit" ("yyyy/MM/dd hh:mm:ss"), or what a form makes for another
// kind it lists (the battery form's "TimeEdit"); any other kind has no
// editor. A form handed two lists shows the second after the first.
//
// buildItems makes the rows, loadValues shows the values of the same
// list(s) and collectChangedItems writes each edited value into its item
// and appends a copy of the item to the output, in row order. Rows are
// addressed by position: load and collect expect the lists the rows were
// built from. Values are compared as texts ("50" and "050" differ).
// Nothing the operator did not choose is collected: a combo box whose value
// matches no option shows no selection (column 1 keeps the raw value) and
// is collected only once an entry is picked; an empty line editor is never
// collected; a date-time editor whose value did not read is collected only
// once the operator changed it.
//
// A combo item whose option names and values differ in number shows the
// "PROMPT" box "%1的名称和值的数量不一致" and ends the build (or, for the
// contact forms, the rest of that list): its row keeps label and value,
// the rows after it stay empty.
//
// Loads keep the operator's edits: an editor whose value differs from
// what the last load left in it (a text typed, an entry picked, a time
// set, or what such a choice changed in other rows) keeps that value
// through later loads; only its column 1 shows the device's new value.
// The device's values are read in several blocks, and each block loads
// the form again. forgetEdits makes what the editors show the state of
// the last load, so the next load replaces everything (the page calls it
// once OK has written the edits).
//
// Layout: column 0 is as wide as the widest label in the table's font
// (also after a form renames a label); columns 1 and 2 share the rest, a
// column that needs more than its half (every combo entry, a date-time,
// a value whole) taking it from the other as far as that one can spare,
// the editors first. The table is at least as tall as all its rows, so the
// form's minimum size hint is the height that shows every row without a
// scroll bar of its own (the page gives the form's slot that height and
// scrolls itself).
//
// Line editors keep their text in the property "Contents" on focus-in and
// empty themselves; on focus-out an empty text, or one the validator (or
// the form's range rule) does not accept, is replaced by the kept text.
// The wheel never changes a combo box. A RetranslateEvent sets the dock
// title again; row texts change language with the next build.
//
// GUI thread only.
class SettingRowsForm : public QWidget
{
    Q_OBJECT
public:
    // How option texts are shown.
    enum class OptionTexts {
        AsStored, // as the description writes them
        Listed,   // the dictionary text of those in translatedOptions
        All,      // the dictionary text of every option
    };

    // What sets one form apart from the others.
    struct Options {
        QString title;                    // dock title, a dictionary source text
        bool labelToolTip = true;         // column 0 carries its text as tool tip too
        OptionTexts optionTexts = OptionTexts::AsStored;
        QStringList translatedOptions;    // with OptionTexts::Listed
        bool mismatchEndsBuild = true;    // false: only the rest of that list is skipped
        bool collectBlankEntry = false;   // an entry shown as " " is collected
        QStringList editorKinds{QStringLiteral("ComboBox"), QStringLiteral("LineEdit"),
                                QStringLiteral("DateTimeEdit")};
        int dockMinimumHeight = 100;      // 0: none
        bool expandingContent = false;    // content expands, the table is at least 260 wide
    };

    // What a form's range rule says about a line editor's text.
    enum class RangeVerdict { NoRule, Accepted, Refused };

    // The dynamic property that keeps a line editor's text while it has focus.
    static const char* const kContentsProperty;
    // The text format of date-time values.
    static const QString kDateTimeFormat;

    explicit SettingRowsForm(const Options& options, QWidget* parent = nullptr);

    void buildItems(const QList<EXmlParser::SettingInfo>& items);
    void buildItems(const QList<EXmlParser::SettingInfo>& first, const QList<EXmlParser::SettingInfo>& second);
    void loadValues(const QList<EXmlParser::SettingInfo>& items);
    void loadValues(const QList<EXmlParser::SettingInfo>& first, const QList<EXmlParser::SettingInfo>& second);
    void collectChangedItems(QList<EXmlParser::SettingInfo>& items, QList<EXmlParser::SettingInfo>& changed);
    void collectChangedItems(QList<EXmlParser::SettingInfo>& first, QList<EXmlParser::SettingInfo>& second,
                             QList<EXmlParser::SettingInfo>& changed);

    // Sizes the columns (fitColumns) and makes the table tall enough for
    // every row.
    void fitToRows();
    // Column 0 as wide as the widest label; columns 1 and 2 share the rest
    // as the class comment says.
    void fitColumns();

    // Makes the editors' values those of the last load: the next load
    // replaces them.
    void forgetEdits();
    // True when an editor of the form holds a value of the operator's.
    bool hasEdits() const;

    QTableWidget* table() const { return m_table; }
    QDockWidget* dock() const { return m_dock; }
    QWidget* dockContent() const { return m_content; }
    const Options& options() const { return m_options; }

protected:
    // The lists in row order. buildRows returns false when a mismatch ended
    // the whole build.
    bool buildRows(const QList<const QList<EXmlParser::SettingInfo>*>& lists);
    void loadRows(const QList<const QList<EXmlParser::SettingInfo>*>& lists);
    void collectRows(const QList<QList<EXmlParser::SettingInfo>*>& lists, QList<EXmlParser::SettingInfo>& changed);

    // The editors of a row (null when the row holds another kind or none).
    QLineEdit* valueCell(int row) const;
    QComboBox* comboAt(int row) const;
    QLineEdit* lineEditAt(int row) const;
    // Gives the editor a validator in place of the one it had (which goes
    // when the editor owned it).
    static void replaceValidator(QLineEdit* edit, QValidator* validator);

    // A load of the form's rows runs between these two; they nest, so a
    // form that sets up its editors after the rows loaded (the battery
    // rules) makes that part of the same load. The outermost begin notes
    // the editors the operator changed; the outermost end takes what the
    // other editors show as their loaded state.
    void beginLoad();
    void endLoad();
    // True, during a load, for an editor that keeps the operator's value.
    bool keepsEdit(const QWidget* editor) const;
    // Shows a loaded text in a line editor (in "Contents" while the
    // operator is in it with an empty field), and the text that editor
    // stands for.
    static void showLoadedText(QLineEdit* edit, const QString& text);
    static QString shownText(const QLineEdit* edit);

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // ---- what a form adds

    // The text an option is shown with.
    virtual QString optionText(const QString& stored) const;
    // The placeholder of a line editor (default: the dictionary text of tips).
    virtual QString placeholderText(const EXmlParser::SettingInfo& item) const;
    // Called for each editor made, before it is placed.
    virtual void comboCreated(QComboBox* combo, const EXmlParser::SettingInfo& item, int row);
    virtual void lineEditCreated(QLineEdit* edit, const EXmlParser::SettingInfo& item, int row);
    // The editor of a kind in editorKinds other than the three above.
    virtual QWidget* createOtherEditor(const EXmlParser::SettingInfo& item, int row);
    // Called before a build empties the table.
    virtual void aboutToBuild() {}
    // Called after a build that reached its end.
    virtual void rowsBuilt() {}

    // Shows the value in a combo box (default: the first entry whose value
    // equals it and its text in column 1, else no selection; a combo box
    // that keeps the operator's entry only shows the text in column 1).
    virtual void loadCombo(QComboBox* combo, const EXmlParser::SettingInfo& item, int row);
    // Called before a line editor shows list[index], so a form can set up
    // its special items.
    virtual void beforeLineEditLoad(QLineEdit* edit, const QList<EXmlParser::SettingInfo>& list, int index, int row);
    virtual void loadOtherEditor(QWidget* editor, const EXmlParser::SettingInfo& item, int row);

    // True to leave a changed combo box out of the collection.
    virtual bool skipComboCollect(const QComboBox* combo, const EXmlParser::SettingInfo& item, int row) const;
    // Writes the editor's value into the item; true when it changed.
    virtual bool collectOtherEditor(QWidget* editor, EXmlParser::SettingInfo& item, int row);

    // The range rule of a line editor, in place of its validator.
    virtual RangeVerdict rangeRule(const QLineEdit* edit, const QString& text) const;
    // Installs the wheel filter on the table's combo boxes.
    virtual void installWheelFilters();
    virtual bool swallowsWheel(QObject* watched) const;

private:
    QWidget* createEditor(const EXmlParser::SettingInfo& item, int row);
    QComboBox* createCombo(const EXmlParser::SettingInfo& item, int row);
    QLineEdit* createLineEdit(const EXmlParser::SettingInfo& item, int row);
    QDateTimeEdit* createDateTimeEdit();
    void loadDateTimeEdit(QDateTimeEdit* edit, const QString& value);
    bool collectDateTimeEdit(QDateTimeEdit* edit, EXmlParser::SettingInfo& item);
    void restoreIfRefused(QLineEdit* edit);

    // The editors of column 2.
    QList<QWidget*> editors() const;
    // What each column needs to show its contents whole (0 when nothing).
    int labelColumnWidth() const;
    int valueColumnWidth() const;
    int editorColumnWidth() const;
    // What an editor shows, as compared with its loaded state (invalid for
    // an editor of no known kind).
    static QVariant shownState(const QWidget* editor);
    static bool isEdited(const QWidget* editor);

    Options m_options;
    int m_loadDepth = 0;
    QList<const QWidget*> m_keptEditors;
    QDockWidget* m_dock = nullptr;
    QWidget* m_content = nullptr;
    QTableWidget* m_table = nullptr;
};
