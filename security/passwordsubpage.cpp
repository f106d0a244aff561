/*
 * Builds the shared frame of the password sub-pages and fills its table one row at a time.
 * addPasswordRow appends a label cell and a masked line edit. addMessageRow appends the message
 * cell and the exec button, which calls the subclass's onExec. Every message helper writes through
 * m_messageCell, so addMessageRow must run before them; only messageText and messageToolTip check
 * for a null cell. The page filters the focus events of each field it adds.
 */
#include "security/passwordsubpage.h"

#include "security/subpageframe.h"

#include "app/appcontext.h"
#include "app/textdictionary.h"
#include "model/devicelistrole.h"

#include <QDockWidget>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPushButton>
#include <QRegExp>
#include <QRegExpValidator>
#include <QTableWidget>
#include <QTableWidgetItem>

PasswordSubPage::PasswordSubPage(const QString& titleSource, QWidget* parent) : QWidget(parent)
{
    const SubPageFrame frame = buildSubPageFrame(this, titleSource, 2);
    m_dock = frame.dock;
    m_content = frame.content;
    m_table = frame.table;
}

QLineEdit* PasswordSubPage::addPasswordRow(const QString& labelSource, bool hexOnly)
{
    // The new row's index is the current row count, so rows stack in the order of the calls.
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    const QString label = dictText(labelSource);
    auto* cell = new QTableWidgetItem(label);
    cell->setToolTip(label);
    m_table->setItem(row, 0, cell);

    auto* field = new QLineEdit(m_table);
    field->setEchoMode(QLineEdit::Password);
    if (hexOnly) {
        // The validator matches the whole text against zero to four hex digits, so an empty text
        // counts as Acceptable, and a fifth character or a non-hex one is refused as it is typed.
        field->setValidator(new QRegExpValidator(
            QRegExp(QStringLiteral("^([0-9a-fA-F]{0,4})$"), Qt::CaseSensitive, QRegExp::RegExp), field));
    }
    // From here on, the page's eventFilter sees this field's focus events.
    field->installEventFilter(this);
    m_table->setCellWidget(row, 1, field);
    return field;
}

void PasswordSubPage::addMessageRow(bool buttonEnabled)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    m_messageCell = new QTableWidgetItem;
    m_table->setItem(row, 0, m_messageCell);
    m_execBtn = new QPushButton(dictText("执行"), m_table);
    m_execBtn->setObjectName(QStringLiteral("m_execBtn"));
    m_execBtn->setEnabled(buttonEnabled);
    m_table->setCellWidget(row, 1, m_execBtn);
    // The lambda dispatches to the pure virtual onExec, so each subclass decides what the button
    // does.
    connect(m_execBtn, &QPushButton::clicked, this, [this] { onExec(); });
}

QString PasswordSubPage::messageText() const
{
    return m_messageCell ? m_messageCell->text() : QString();
}

QString PasswordSubPage::messageToolTip() const
{
    return m_messageCell ? m_messageCell->toolTip() : QString();
}

void PasswordSubPage::showMessage(const QString& source)
{
    const QString text = dictText(source);
    setMessage(text, text);
}

void PasswordSubPage::setMessage(const QString& text, const QString& toolTip)
{
    // Precondition: addMessageRow has already run; m_messageCell is null until then.
    m_messageCell->setText(text);
    m_messageCell->setToolTip(toolTip);
}

void PasswordSubPage::clearMessageText()
{
    // Only the text is emptied; the tooltip keeps the last message.
    m_messageCell->setText(QString());
}

void PasswordSubPage::clearMessage()
{
    setMessage(QString(), QString());
}

QString PasswordSubPage::selectedConnState()
{
    QListWidgetItem* item = nullptr;
    // item starts as null, so the ternary returns an empty string when getCurrentItem leaves it
    // unset.
    AppContext::instance().getCurrentItem(item);
    return item ? item->data(DeviceListRole::ConnState).toString() : QString();
}

bool PasswordSubPage::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* field = qobject_cast<QLineEdit*>(watched)) {
        if (event->type() == QEvent::FocusIn) {
            // Focus-in always starts the entry over: both the old text and the message text go.
            field->clear();
            clearMessageText();
        } else if (event->type() == QEvent::FocusOut && !field->text().isEmpty()) {
            // Fields without a validator (hexOnly false) keep any text. The validator checks a
            // copy, because validate takes its arguments by reference.
            if (const QValidator* validator = field->validator()) {
                QString probe = field->text();
                int position = 0;
                if (validator->validate(probe, position) != QValidator::Acceptable)
                    field->clear();
            }
        }
    }
    // Events are never consumed, so the field still handles its own focus.
    return QWidget::eventFilter(watched, event);
}
