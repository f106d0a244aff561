#pragma once

#include "model/descriptionrecords.h"

#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

class IContentWgt;

// The page frame: a borderless dialog around one page, with its own title
// bar, an OK and a Cancel button.
class IFramelessWgt : public QWidget
{
public:
    explicit IFramelessWgt(QWidget* parent = nullptr) : QWidget(parent) {}
    ~IFramelessWgt() override = default;

    // Adopts the page (created without parent) as the frame's content.
    virtual void setContentWgt(QWidget* page) = 0;
    // The page as IContentWgt, null when there is none.
    virtual IContentWgt* contentWgt() = 0;
    // The title is a dictionary source text; the icon a resource path.
    virtual void setTitle(const QString& title, const QString& iconPath, const QSize& iconSize) = 0;
    virtual void setDeviceJson(const QJsonObject& device) = 0;
    virtual void setOkBtnEnabled(bool enabled) = 0;
    virtual void setCancelBtnEnabled(bool enabled) = 0;
    virtual void showWgt() = 0;
    virtual void hideDockTitle() = 0;
    virtual void showAtPos(const QList<EXmlParser::SettingInfo>& items, const QPoint& point) = 0;
    virtual void setResizeEnable(bool enabled) = 0;
    virtual void setBtnsVisible(bool maxVisible, bool closeVisible) = 0;
    virtual void setMaxSize(int width, int height) = 0;
};
