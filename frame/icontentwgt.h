#pragma once

#include "model/descriptionrecords.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

// A page shown inside a page frame. The frame forwards its buttons to the
// page; what the frame does afterwards (hide or stay) depends on the page's
// object name, which the page factory sets.
class IContentWgt : public QWidget
{
    Q_OBJECT
public:
    explicit IContentWgt(QWidget* parent = nullptr) : QWidget(parent) {}
    ~IContentWgt() override = default;

    // The frame's OK button was pressed.
    virtual void OkBtnClicked() = 0;
    // The frame's Cancel button was pressed.
    virtual void CancelBtnClicked() = 0;
    // The close button of the frame's title bar was pressed.
    virtual void CloseBtnClicked() = 0;
    // The page is opened for a device: {"DeviceName": name}.
    virtual void setDeviceJson(const QJsonObject& device) = 0;
    // Fills the page from a list of setting items (pages that show a bit
    // field as check boxes).
    virtual void setItemList(const QList<EXmlParser::SettingInfo>& items) { Q_UNUSED(items) }

signals:
    // A bit-field choice made in the page.
    void sigCheckBoxSettingData(QString first, QString second);
};
