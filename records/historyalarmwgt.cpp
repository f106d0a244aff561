/*
 * Hosts a HistoryCardForm of the AlarmHistory kind when getConnProtocol() returns 2, and an empty
 * widget otherwise. It hands the form the device name read from the device JSON. Each show the
 * program asks for, and each new device while the page is already visible, resets the form through
 * prepareOpening.
 */
#include "records/historyalarmwgt.h"

#include "app/settingsfiles.h"
#include "records/historycardform.h"

#include <QGridLayout>
#include <QJsonObject>
#include <QShowEvent>

HistoryAlarmWgt::HistoryAlarmWgt(QWidget* parent) : IContentWgt(parent)
{
    setFixedSize(900, 600);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    if (getConnProtocol() == 2) {
        m_form = new HistoryCardForm(HistoryCardForm::AlarmHistory, this);
        grid->addWidget(m_form, 0, 0);
    } else {
        grid->addWidget(new QWidget(this), 0, 0);
    }
}

HistoryAlarmWgt::~HistoryAlarmWgt() = default;

void HistoryAlarmWgt::setDeviceJson(const QJsonObject& device)
{
    // The name is kept even without a form, so deviceName() answers in both layouts.
    m_deviceName = device.value(QStringLiteral("DeviceName")).toString();
    if (!m_form)
        return;
    m_form->setDevice(m_deviceName);
    // Opened again while still shown: no show event comes, the opening's
    // state is set here.
    if (isVisible())
        m_form->prepareOpening();
}

void HistoryAlarmWgt::showEvent(QShowEvent* event)
{
    // A spontaneous show, such as a window restored by the window system, leaves the form's table
    // and edits as they were.
    if (m_form && !event->spontaneous())
        m_form->prepareOpening();
    IContentWgt::showEvent(event);
}
