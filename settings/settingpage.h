#pragma once

#include "app/pagekinds.h"
#include "frame/icontentwgt.h"
#include "model/deviceprofile.h"
#include "settings/registerwritebuilder.h"

#include <QList>
#include <QSize>
#include <QString>

class QListWidget;
class QListWidgetItem;

// The shell of the five setting pages (system, battery, dry contacts,
// custom codes, rated). A page is made once by the page factory and
// reused: 650 x 520 fixed, its forms stacked as the widgets of the items of
// an icon-mode list. setDeviceJson fills the forms for a device of the
// device map and remembers it (the page's device).
//
// The page's device ties everything later to it: setting values
// (CMessageBus::sigSettingDataParser) reload the forms and enable the
// frame's OK only when they are the page's device's and that device is
// the selected one. OK writes only to the page's device, and only while it
// is the selected one: for another selection the "PROMPT" box asks to open
// the page again ("请重新为所选设备打开此页面") and nothing is collected;
// for a locked device (lock state "2") the box says "UPS解锁"; a device
// without lock record gets nothing. Otherwise the forms' changed items go
// to RegisterWriteBuilder under the device's name, serial or card by the
// edition read once at construction; an invalid item shows the builder's
// box and nothing is written. OK neither closes nor clears the page.
//
// The device's setting values arrive in several blocks, each reloading
// the forms: a value the operator set stays through the reloads (the
// forms keep their edits) until OK has written it; then the values read
// back replace it.
//
// Each form's list item is as tall as the form's rows once it is filled
// (a form never scrolls inside its slot); the list scrolls the page when
// the forms are taller than it.
//
// Cancel and close do nothing (the frame hides itself). GUI thread only;
// bus signals from other threads arrive queued.
class SettingPage : public IContentWgt
{
    Q_OBJECT
public:
    void OkBtnClicked() override;
    void CancelBtnClicked() override {}
    void CloseBtnClicked() override {}

    // The device the page was last filled for (empty until then).
    QString deviceName() const { return m_deviceName; }
    // 1 serial edition, 2 card edition.
    int protocolKind() const { return m_protocolKind; }
    FRAMELESSWGTTYPE pageKind() const { return m_kind; }
    QListWidget* formList() const { return m_list; }

    static constexpr int kWidth = 650;
    static constexpr int kHeight = 520;

signals:
    void sigWgtOkBtnEnable(QString deviceName, FRAMELESSWGTTYPE kind);
    void sigWgtCancleBtnEnable(QString deviceName, FRAMELESSWGTTYPE kind);

public slots:
    void slotSettingDataParser(QString deviceName);

protected:
    SettingPage(FRAMELESSWGTTYPE kind, QWidget* parent);

    // Appends a list item of the size hint carrying the form.
    QListWidgetItem* addForm(QWidget* form, const QSize& sizeHint);
    static void setItemHidden(QListWidgetItem* item, bool hidden);
    // The name of the setDeviceJson object ("" without one) and its profile;
    // false when the device map does not hold the name.
    static QString deviceNameOf(const QJsonObject& device);
    static bool profileOf(const QString& name, EXmlParser::DeviceProfile& profile);
    // True when values of `name` belong on this page now.
    bool isPageDeviceSelected(const QString& name) const;
    void emitCancelEnable(const QString& name) { emit sigWgtCancleBtnEnable(name, m_kind); }

    // What each page does with its forms.
    virtual void reloadForms(const EXmlParser::DeviceSettingTable& table, const QString& batteryType) = 0;
    virtual void collectForms(EXmlParser::DeviceSettingTable& table, const QString& batteryType,
                              QList<EXmlParser::SettingInfo>& changed) = 0;
    virtual RegisterWriteBuilder writeBuilder() const { return RegisterWriteBuilder(); }
    void showEvent(QShowEvent* event) override;
    // The forms' edits become what they loaded: the next reload replaces them.
    void forgetEdits();
    // Makes each form's list item as tall as the form needs for its rows.
    void fitFormSlots();

    QString m_deviceName;
    int m_protocolKind = 1;

private:
    FRAMELESSWGTTYPE m_kind;
    QListWidget* m_list = nullptr;
};
