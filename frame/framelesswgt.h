#pragma once

#include "frame/iframelesswgt.h"

#include <QRect>

class CachedShadowEffect;
class QDockWidget;
class QGridLayout;
class QPushButton;
class QToolButton;

// The page frame: a window-modal, borderless dialog holding one page in a
// dock whose title bar shows the icon, the title and a close button, with
// an OK and a Cancel button under the page and a drop shadow around it. It
// is dragged by its title and resized from its border; it is only hidden
// between openings, never deleted. Looks come from the application style
// sheet, which selects the parts by their object names.
//
// The shadow needs a see-through window, which only a compositing manager
// shows as such (elsewhere its margin, and whatever the page leaves
// unpainted, shows black). Each time the frame is shown it asks the window
// system (compositingManagerRunning): with a compositing manager the window
// is see-through with the shadow in a margin of 5 around the page; without
// one it is opaque, without shadow and margin.
//
// Placement on every show, once the frame has taken the size of its page
// as shown (also a page that sets its size while it is being shown):
// centred over the maximised main window or the screen
// (FramePlacement::centredPoint), then moved wholly into the screen's
// available area (FramePlacement::fitInArea; a frame larger than the area
// keeps its size, with its title bar on the screen).
class CFramelessWgt : public IFramelessWgt
{
    Q_OBJECT
public:
    explicit CFramelessWgt(QWidget* parent = nullptr);
    ~CFramelessWgt() override;

    void setContentWgt(QWidget* page) override;
    IContentWgt* contentWgt() override;
    void setTitle(const QString& title, const QString& iconPath, const QSize& iconSize) override;
    void setDeviceJson(const QJsonObject& device) override;
    void setOkBtnEnabled(bool enabled) override;
    void setCancelBtnEnabled(bool enabled) override;
    void showWgt() override;
    void hideDockTitle() override;
    void showAtPos(const QList<EXmlParser::SettingInfo>& items, const QPoint& point) override;
    void setResizeEnable(bool enabled) override;
    void setBtnsVisible(bool maxVisible, bool closeVisible) override;
    void setMaxSize(int width, int height) override;
    // Follows the compositing manager before the frame shows (see above).
    void setVisible(bool visible) override;

    // The untranslated title given to setTitle.
    QString titleText() const { return m_titleText; }
    // Whether the frame is drawn see-through with its shadow (the window
    // system had a compositing manager when it was last shown or built).
    bool drawsShadow() const { return m_composited; }

    // Border region of a point in a frame of the given size: column part 1
    // (left band), 2 or 3 (right band) plus row part 10 (top band), 20 or
    // 30 (bottom band); 22 is the inside.
    static int borderRegion(const QPoint& point, const QSize& size);

public slots:
    void slotOkBtn();
    void slotCancelBtn();
    void slotCloselBtn();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // See-through with the shadow margin, or opaque without.
    void applyWindowLook(bool composited);
    // Brings the layouts from the page up to the frame up to date: the
    // frame then has the size it shows the page in.
    void takeInPageSize(QWidget* page);
    // Moves the frame into the available area, to `wanted` when it fits.
    void placeOnScreen(const QPoint& wanted, const QRect& available);

    void dragByTitle(QEvent* event);
    void retranslate();

    QDockWidget* m_dock = nullptr;
    QToolButton* m_titleBtn = nullptr;
    int m_dragX = 0;
    int m_dragY = 0;
    bool m_dragging = false;
    QPushButton* m_maxBtn = nullptr;
    QPushButton* m_closeBtn = nullptr;
    QPushButton* m_okBtn = nullptr;
    QPushButton* m_cancelBtn = nullptr;
    QWidget* m_innerWgt = nullptr;
    bool m_resizeAllowed = true;
    int m_pressRegion = 22;
    bool m_resizing = false;
    QRect m_pressGeometry;
    int m_pressX = 0;
    int m_pressY = 0;
    QString m_titleText;
    QGridLayout* m_outerLayout = nullptr;
    CachedShadowEffect* m_shadow = nullptr;
    bool m_composited = true;
    bool m_lookApplied = false;
};
