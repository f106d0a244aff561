/*
 * Builds and runs the device creation page. The edition is read once and decides between the
 * serial and card forms; addRow() records each row's label with its source text so retranslate()
 * can redo all labels. OK copies the form into a CreateDeviceRules entry, asks the bus for used
 * endpoints, checks, and only on success stores a profile copy and emits both signals. In the card
 * form, the refresh button, CardSearch's signals and the found-address combo form a loop: the
 * button is disabled on refresh and enabled again once the search reports an address, is refused
 * or stops.
 */
#include "monitor/createsurveywgt.h"

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/prompt.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "host/comportmap.h"
#include "model/devicelistrole.h"
#include "model/modelnames.h"
#include "monitor/cardsearch.h"
#include "monitor/createdevicerules.h"
#include "widgets/fileicon.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpacerItem>

namespace {

QLineEdit* newLineEdit(QWidget* parent, const QString& text, const QString& pattern)
{
    auto* edit = new QLineEdit(text, parent);
    if (!pattern.isEmpty())
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    return edit;
}

// The model templates the device map holds now.
QStringList heldTemplates()
{
    // The device map is read at each call, so OK's check sees templates added after the model
    // combo was filled once at construction.
    return CreateDeviceRules::modelTemplates(AppContext::instance().getDeviceMap().keys());
}

void setCurrentText(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    // A text the combo does not offer leaves the current choice as it was.
    if (index >= 0)
        combo->setCurrentIndex(index);
}

} // namespace

CreateSurveyWgt::CreateSurveyWgt(QWidget* parent)
    : IContentWgt(parent)
{
    initForm();
    initConnections();
}

CreateSurveyWgt::~CreateSurveyWgt()
{
    // This runs before the child widgets are deleted, so a stopped() emitted by stop() still finds
    // the found-address combo and the refresh button alive.
    SlotWgtClose();
}

// ---- form

QComboBox* CreateSurveyWgt::newCombo()
{
    auto* combo = new QComboBox(this);
    // This page filters every combo, which is how eventFilter() swallows their wheel events.
    combo->installEventFilter(this);
    return combo;
}

QLabel* CreateSurveyWgt::addRow(QGridLayout* grid, int row, const char* sourceText, QWidget* control)
{
    auto* label = new QLabel(this);
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row, 1);
    // Only the pointer is kept. All shown callers pass string literals, which outlive the page;
    // rowLabel() compares by content.
    m_labels.append(qMakePair(label, sourceText));
    return label;
}

QLabel* CreateSurveyWgt::rowLabel(const char* sourceText) const
{
    for (const auto& entry : m_labels) {
        if (qstrcmp(entry.second, sourceText) == 0)
            return entry.first;
    }
    return nullptr;
}

void CreateSurveyWgt::initForm()
{
    setFixedSize(320, 260);
    // The edition is read once; a later change does not rebuild the form.
    m_edition = getConnProtocol();
    if (m_edition == 1)
        initSerialForm();
    else if (m_edition == 2)
        initCardForm();
    // addRow() creates labels without text; this call gives them their first texts.
    retranslate();
}

void CreateSurveyWgt::initSerialForm()
{
    auto* grid = new QGridLayout(this);

    m_modelCombo = newCombo();
    m_modelCombo->setFocusPolicy(Qt::NoFocus);
    m_modelCombo->addItems(heldTemplates());

    m_baudCombo = newCombo();
    m_baudCombo->addItems(CreateDeviceRules::baudRates());
    m_protocolCombo = newCombo();
    m_protocolCombo->addItems(CreateDeviceRules::framings());
    m_comCombo = newCombo();

    m_addressEdit = newLineEdit(this, QStringLiteral("1"), CreateDeviceRules::addressPattern());
    m_tcpPortEdit = newLineEdit(this, QStringLiteral("502"), CreateDeviceRules::tcpPortPattern());
    m_serialIpEdit = newLineEdit(this, QString(), CreateDeviceRules::ipPattern());
    m_nicknameEdit = newLineEdit(this, QString(), QString());
    m_nicknameEdit->setMaxLength(20);

    const QList<QPair<const char*, QWidget*>> rows = {
        {"机型", m_modelCombo},      {"波特率", m_baudCombo},     {"协议", m_protocolCombo},
        {"串口号", m_comCombo},      {"串口地址", m_addressEdit}, {"端口号", m_tcpPortEdit},
        {"IP地址", m_serialIpEdit}, {"设备昵称", m_nicknameEdit}};
    for (int row = 0; row < rows.size(); ++row) {
        QLabel* label = addRow(grid, row, rows.at(row).first, rows.at(row).second);
        label->setMinimumHeight(30);
        rows.at(row).second->setMinimumSize(170, 30);
    }
    // The TCP-port and IP rows are built but hidden; slotProtocalChange only ever hides them
    // again.
    setTcpRowsVisible(false);
}

void CreateSurveyWgt::initCardForm()
{
    auto* grid = new QGridLayout(this);

    m_ipEdit = newLineEdit(this, QString(), CreateDeviceRules::ipPattern());
    m_ipEdit->setMaximumSize(170, 30);

    m_foundCombo = newCombo();
    m_foundCombo->setMinimumHeight(30);
    m_refreshBtn = new QPushButton(this);
    m_refreshBtn->setObjectName(QStringLiteral("Update"));
    m_refreshBtn->setFixedSize(30, 30);
    m_refreshBtn->setIcon(fileIcon(QStringLiteral(":/eZEV/Refresh.png")));
    m_refreshBtn->setIconSize(QSize(24, 24));
    auto* searchRow = new QWidget(this);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->addWidget(m_foundCombo, 1);
    searchLayout->addWidget(m_refreshBtn);

    m_modelCombo = newCombo();
    m_modelCombo->setFocusPolicy(Qt::NoFocus);
    m_modelCombo->setMinimumHeight(30);
    QStringList offered;
    // The card model is offered only when its template is held; otherwise the combo stays empty
    // and OK builds a record with no model text.
    if (heldTemplates().contains(CreateDeviceRules::cardModel()))
        offered << CreateDeviceRules::cardModel();
    m_modelCombo->addItems(offered);
    qDebug().noquote() << QStringLiteral("SNMP strList: ") + offered.join(QLatin1Char(','));

    m_nicknameEdit = newLineEdit(this, QString(), QString());
    m_nicknameEdit->setMaxLength(20);
    m_nicknameEdit->setMaximumSize(170, 30);

    const QList<QPair<const char*, QWidget*>> rows = {
        {"IP地址", m_ipEdit}, {"搜索IP地址", searchRow}, {"协议", m_modelCombo}, {"设备昵称", m_nicknameEdit}};
    for (int row = 0; row < rows.size(); ++row)
        addRow(grid, row, rows.at(row).first, rows.at(row).second)->setMaximumSize(100, 30);
    // The spacer takes the first free row (rows.size()), keeping the four rows at the top of the
    // fixed-size page.
    grid->addItem(new QSpacerItem(20, 100, QSizePolicy::Minimum, QSizePolicy::Fixed), rows.size(), 0);

    // Only the card form creates m_search, and initConnections uses it as the sign that the
    // card-only controls exist.
    m_search = new CardSearch(this);
}

void CreateSurveyWgt::initConnections()
{
    if (CMessageBus* bus = AppContext::instance().messageBus()) {
        connect(this, &CreateSurveyWgt::sigCreateSurveyDevice, bus, &CMessageBus::sigCreateSurveyDevice);
        connect(this, &CreateSurveyWgt::sigClickCreateDevice, bus, &CMessageBus::sigClickCreateDevice);
    }
    // The protocol combo exists only in the serial form.
    if (m_protocolCombo)
        connect(m_protocolCombo, &QComboBox::currentTextChanged, this, &CreateSurveyWgt::slotProtocalChange);
    if (m_search) {
        connect(m_refreshBtn, &QPushButton::clicked, this, &CreateSurveyWgt::slotRefreshIP);
        // textActivated is emitted only on a user choice, not by addItem, so filling the list
        // never overwrites the typed IP.
        connect(m_foundCombo, &QComboBox::textActivated, this, &CreateSurveyWgt::OnComboxIndexChanged);
        connect(m_search, &CardSearch::addressFound, this, &CreateSurveyWgt::SlotSnmpIpAddrInfo);
        // CardSearch emits stopped() before searchFailed(), so the list is already emptied and the
        // button enabled; SlotTimer only shows the box.
        connect(m_search, &CardSearch::searchFailed, this, &CreateSurveyWgt::SlotTimer);
        connect(m_search, &CardSearch::serviceUnavailable, this, &CreateSurveyWgt::searchUnavailable);
        connect(m_search, &CardSearch::stopped, this, &CreateSurveyWgt::searchStopped);
        if (QCoreApplication* app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, this, &CreateSurveyWgt::SlotWgtClose);
    }
}

void CreateSurveyWgt::retranslate()
{
    for (const auto& entry : qAsConst(m_labels))
        entry.first->setText(dictText(entry.second) + QStringLiteral(":"));
    if (m_refreshBtn)
        m_refreshBtn->setToolTip(dictText("刷新"));
}

bool CreateSurveyWgt::event(QEvent* event)
{
    if (event->type() == RetranslateEvent::EventType) {
        retranslate();
        return true;
    }
    return IContentWgt::event(event);
}

bool CreateSurveyWgt::eventFilter(QObject* watched, QEvent* event)
{
    // Wheel events on any combo are eaten, so scrolling over the page cannot change a selection;
    // other events pass on.
    if (event->type() == QEvent::Wheel && qobject_cast<QComboBox*>(watched))
        return true;
    return IContentWgt::eventFilter(watched, event);
}

void CreateSurveyWgt::showEvent(QShowEvent* event)
{
    // Reading the ports again at each show picks up ports that appeared while the page was hidden.
    if (m_edition == 1)
        refreshComPorts();
    IContentWgt::showEvent(event);
}

void CreateSurveyWgt::refreshComPorts()
{
    if (!m_comCombo)
        return;
    const QString chosen = m_comCombo->currentText();
    m_comCombo->clear();
    m_comCombo->addItems(ComPortMap::availablePortNames());
    // The previous port stays chosen only if still listed; otherwise the first listed port is
    // current.
    setCurrentText(m_comCombo, chosen);
}

void CreateSurveyWgt::setTcpRowsVisible(bool visible)
{
    // The labels are found by their source text, the only handle addRow() keeps.
    for (const char* text : {"端口号", "IP地址"}) {
        if (QLabel* label = rowLabel(text))
            label->setVisible(visible);
    }
    m_tcpPortEdit->setVisible(visible);
    m_serialIpEdit->setVisible(visible);
}

void CreateSurveyWgt::slotProtocalChange(const QString& framing)
{
    // Every offered framing is in the list, so any choice hides the rows; any other text leaves
    // them as they are.
    if (CreateDeviceRules::framings().contains(framing))
        setTcpRowsVisible(false);
}

// ---- the device

void CreateSurveyWgt::setDeviceJson(const QJsonObject& device)
{
    if (m_edition != 1 || !device.contains(QStringLiteral("DeviceName")))
        return;
    QListWidgetItem* item = nullptr;
    // The current list item must carry the same device name; otherwise nothing is filled in.
    AppContext::instance().getCurrentItem(item);
    if (!item || item->data(DeviceListRole::DeviceName).toString() != device.value("DeviceName").toString())
        return;
    setCurrentText(m_baudCombo, item->data(DeviceListRole::BaudRate).toString());
    setCurrentText(m_protocolCombo, item->data(DeviceListRole::Protocol).toString());
    setCurrentText(m_comCombo, item->data(DeviceListRole::ComPort).toString());
    m_addressEdit->setText(item->data(DeviceListRole::Address).toString());
    // A missing or non-numeric TcpPort role shows as "0".
    m_tcpPortEdit->setText(QString::number(item->data(DeviceListRole::TcpPort).toInt()));
    show();
}

void CreateSurveyWgt::OkBtnClicked()
{
    EXmlParser::DeviceBaseInfo record;
    if (m_edition == 1) {
        CreateDeviceRules::SerialEntry entry;
        entry.model = m_modelCombo->currentText();
        entry.baudRate = m_baudCombo->currentText();
        entry.framing = m_protocolCombo->currentText();
        entry.comPort = m_comCombo->currentText();
        entry.address = m_addressEdit->text();
        entry.tcpPort = m_tcpPortEdit->text();
        entry.nickname = m_nicknameEdit->text();
        record = CreateDeviceRules::serialRecord(entry);
    } else if (m_edition == 2) {
        CreateDeviceRules::CardEntry entry;
        entry.model = m_modelCombo->currentText();
        entry.typedIp = m_ipEdit->text();
        // This is the combo's current text, which may be an address the user never chose.
        entry.foundIp = m_foundCombo->currentText();
        entry.nickname = m_nicknameEdit->text();
        record = CreateDeviceRules::cardRecord(entry);
    } else {
        qDebug().noquote() << QStringLiteral("---> no device creation in edition %1").arg(m_edition);
        return;
    }

    QStringList used;
    AppContext& context = AppContext::instance();
    if (CMessageBus* bus = context.messageBus())
        emit bus->sigGetUsedAddressInfo(used);
    const CreateDeviceRules::Refusal refusal = CreateDeviceRules::check(record, m_edition, used, heldTemplates());
    if (refusal != CreateDeviceRules::Refusal::None) {
        qDebug().noquote() << QStringLiteral("---> device not created: ") + record.Name;
        showPromptBox(dictText(CreateDeviceRules::refusalText(refusal, m_edition)), this);
        return;
    }

    EXmlParser::DeviceProfile profile;
    // The model's template profile is stored under the new key before the signals go out, so their
    // receivers find a profile for that key.
    context.getDeviceProfile(ModelNames::modelOf(record.Name), profile);
    context.setDeviceProfile(record.Name, profile);
    emit sigCreateSurveyDevice(record);
    emit sigClickCreateDevice();
    // The form is only hidden, so its entries remain for the next opening.
    hide();
}

// ---- card search

void CreateSurveyWgt::slotRefreshIP()
{
    if (!m_search)
        return;
    // Disabling first keeps further clicks from reaching start() while a search begins.
    m_refreshBtn->setEnabled(false);
    m_search->start();
}

void CreateSurveyWgt::SlotSnmpIpAddrInfo(const QString& address)
{
    m_foundCombo->addItem(address);
    // Each reported address is appended, duplicates included, so one card may appear more than
    // once.
    m_refreshBtn->setEnabled(true);
}

void CreateSurveyWgt::SlotTimer()
{
    showInformationBox(QStringLiteral("Warning"), QStringLiteral("Search IP Fail!"), this);
}

void CreateSurveyWgt::searchUnavailable()
{
    m_refreshBtn->setEnabled(true);
    showInformationBox(QStringLiteral("Warning"), dictText("未能检测到Bonjour服务,请检查该服务是否已正确启动."), this);
}

void CreateSurveyWgt::searchStopped()
{
    // A stopped search's addresses are void, so the list is emptied; this also runs when a refresh
    // restarts a running search.
    m_foundCombo->clear();
    m_refreshBtn->setEnabled(true);
}

void CreateSurveyWgt::SlotWgtClose()
{
    // m_search is null in the serial edition, so this does nothing there.
    if (m_search)
        m_search->stop();
}

void CreateSurveyWgt::OnComboxIndexChanged(const QString& address)
{
    m_ipEdit->clear();
    // The chosen address replaces the typed one, and since the typed IP wins in cardRecord(), it
    // is the address OK uses.
    m_ipEdit->setText(address);
}
