#pragma once

#include <QString>
#include <QWidget>

class QDockWidget;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// The frame that the password sub-pages share: a fixed "CommandContorl"
// dock titled with the page's dictionary title, a "DockContentWgt" with a
// two-column table (headers hidden, no focus, whole rows, not editable),
// label rows with a password field each, and a last row holding the
// message cell and the "执行" button. Messages go into the message cell as
// text and tooltip. Each password field has the page as event filter:
// focus-in empties the field and the message text; focus-out empties a
// field whose validator does not accept its text. Texts are looked up when
// the page is built and when a message is shown; a language change later
// does not touch them.
class PasswordSubPage : public QWidget
{
    Q_OBJECT
public:
    QTableWidget* table() const { return m_table; }
    QPushButton* execButton() const { return m_execBtn; }
    // The message cell's text and tooltip.
    QString messageText() const;
    QString messageToolTip() const;

protected:
    // Builds the frame with the title looked up in the dictionary.
    PasswordSubPage(const QString& titleSource, QWidget* parent);

    // Appends a row: the looked-up label, then a password field; the field
    // takes at most four hexadecimal digits when hexOnly.
    QLineEdit* addPasswordRow(const QString& labelSource, bool hexOnly);
    // Appends the message cell and the "执行" button, whose clicks call
    // onExec.
    void addMessageRow(bool buttonEnabled);

    // Text and tooltip of the message cell: the dictionary text of the source.
    void showMessage(const QString& source);
    void setMessage(const QString& text, const QString& toolTip);
    void clearMessageText();
    void clearMessage();

    virtual void onExec() = 0;

    // The connection state of the device selected in the device list; ""
    // without a selection.
    static QString selectedConnState();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDockWidget* m_dock = nullptr;
    QWidget* m_content = nullptr;
    QTableWidget* m_table = nullptr;
    QTableWidgetItem* m_messageCell = nullptr;
    QPushButton* m_execBtn = nullptr;
};
