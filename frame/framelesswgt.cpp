/*
 * Builds and drives the page frame. The constructor nests the shadowed inner widget, then the dock
 * that holds the page under its own title bar, then the OK and Cancel row. Before each show,
 * setVisible and applyWindowLook choose between a see-through and an opaque window, and showEvent
 * brings the layouts up to date and places the frame. Mouse presses and moves on the frame resize
 * it from the border bands that borderRegion finds, while eventFilter hands the title button's
 * events to the drag. OK, Cancel and close reach the page through IContentWgt first, and then the
 * page's object name decides whether the frame hides.
 */
#include "frame/framelesswgt.h"

#include "app/appcontext.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "app/windowsystem.h"
#include "frame/frameplacement.h"
#include "frame/icontentwgt.h"
#include "widgets/cachedshadoweffect.h"
#include "widgets/fileicon.h"

#include <QDockWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolButton>

#include <cstdlib>

namespace {

// Region code of the inside, row part 20 plus column part 2; a press here never starts a resize.
constexpr int kInside = 22;
// The see-through margin around the inner widget where the shadow shows.
constexpr int kShadowMargin = 5;
// The smallest size a border drag may leave, checked in mouseMoveEvent.
constexpr int kMinResizeWidth = 200;
constexpr int kMinResizeHeight = 300;

// True when name equals any of the given ASCII names; the lists below are matched against the
// object names the factory gives each page.
bool nameIn(const QString& name, std::initializer_list<const char*> names)
{
    for (const char* n : names) {
        if (name == QLatin1String(n))
            return true;
    }
    return false;
}

// Pages whose frame hides after OK.
bool hidesAfterOk(const QString& name)
{
    return nameIn(name, {"m_aboutWgt", "m_createSurveyWgt", "m_surveilanceBaseInfoWgt", "m_remoteControlWgt",
                         "m_languageSetting", "m_checkBoxSettingWgt", "m_deviceVertifyWgt", "m_sysPwdSettingWgt",
                         "m_softwareBurnWgt", "m_SCodeParserWgt", "m_SCodeWgt"});
}

// Pages whose frame stays open after Cancel.
bool staysAfterCancel(const QString& name)
{
    return nameIn(name, {"m_SCodeWgt", "m_HistoryWgt", "m_softwareBurnWgt"});
}

// Pages shown without OK and Cancel.
bool showsNoButtons(const QString& name)
{
    if (nameIn(name, {"m_aboutWgt", "m_remoteControlWgt", "m_languageSetting", "m_deviceVertifyWgt",
                      "m_sysPwdSettingWgt", "m_HelperWgt", "m_surveilanceBaseInfoWgt", "m_faultRemoteControlWgt"}))
        return true;
    // The card edition's record pages have no use for them either.
    return getConnProtocol() == 2 && nameIn(name, {"m_SCodeWgt", "m_HistoryWgt", "m_HistoryAlarmWgt"});
}

// A page without OK and Cancel ends the frame: the empty button row, the
// spacing above it and the margin below it take no room.
void dropButtonRow(QWidget* inner)
{
    // Only a grid layout is handled, and the button row is the item the constructor put at row 1,
    // column 0.
    auto* grid = qobject_cast<QGridLayout*>(inner->layout());
    if (!grid)
        return;
    QLayoutItem* row = grid->itemAtPosition(1, 0);
    if (QLayout* buttons = row ? row->layout() : nullptr) {
        for (int i = 0; i < buttons->count(); ++i) {
            // Each spacer keeps its width and horizontal policy but gets height 0 with a fixed
            // vertical policy, so the row no longer asks for the spacers' 20 pixels.
            if (QSpacerItem* spacer = buttons->itemAt(i)->spacerItem())
                spacer->changeSize(spacer->sizeHint().width(), 0, spacer->sizePolicy().horizontalPolicy(),
                                   QSizePolicy::Fixed);
        }
        buttons->invalidate();
    }
    // Removes the spacing of 10 between the dock and the empty row, and the bottom margin of 20.
    grid->setVerticalSpacing(0);
    const QMargins margins = grid->contentsMargins();
    grid->setContentsMargins(margins.left(), margins.top(), margins.right(), 0);
}

// Corners 11 and 33 take the falling diagonal and 13 and 31 the rising one; edges 12 and 32 take
// the vertical cursor and 21 and 23 the horizontal one; the inside takes an arrow.
Qt::CursorShape cursorForRegion(int region)
{
    switch (region) {
    case 11:
    case 33:
        return Qt::SizeFDiagCursor;
    case 13:
    case 31:
        return Qt::SizeBDiagCursor;
    case 12:
    case 32:
        return Qt::SizeVerCursor;
    case 21:
    case 23:
        return Qt::SizeHorCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

CFramelessWgt::CFramelessWgt(QWidget* parent) : IFramelessWgt(parent)
{
    // Window-modal, so the parent window takes no input while the frame is shown.
    setWindowModality(Qt::WindowModal);
    // Mouse tracking delivers moves with no button pressed, so mouseMoveEvent can set the border
    // cursor on hover.
    setAttribute(Qt::WA_MouseTracking);
    setWindowFlags(windowFlags() | Qt::Dialog | Qt::FramelessWindowHint);

    m_outerLayout = new QGridLayout(this);
    m_outerLayout->setSpacing(0);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

    // The transparent margin around the inner widget is where the shadow
    // shows (applyWindowLook).
    m_innerWgt = new QWidget;
    m_innerWgt->setAttribute(Qt::WA_MouseTracking);
    m_innerWgt->installEventFilter(this);
    m_innerWgt->setObjectName(QStringLiteral("DockContentWgt"));
    // The shadow belongs to the frame; with no offset it spreads evenly, and applyWindowLook turns
    // it off when there is no compositing.
    m_shadow = new CachedShadowEffect(this);
    m_shadow->setOffset(0, 0);
    m_shadow->setColor(QColor(QStringLiteral("#444444")));
    m_shadow->setBlurRadius(5);
    m_innerWgt->setGraphicsEffect(m_shadow);

    auto* inner = new QGridLayout(m_innerWgt);
    inner->setSpacing(10);
    // The bottom margin of 20 lies under the button row; dropButtonRow takes it away for pages
    // without buttons.
    inner->setContentsMargins(0, 0, 0, 20);

    m_dock = new QDockWidget(m_innerWgt);
    // With no features and no areas the dock cannot float, move or close on its own; the frame's
    // title bar and mouse handling do that instead.
    m_dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_dock->setAllowedAreas(Qt::NoDockWidgetArea);
    m_dock->setMinimumSize(200, 100);
    inner->addWidget(m_dock, 0, 0);

    auto* titleBar = new QWidget(m_dock);
    titleBar->installEventFilter(this);
    titleBar->setObjectName(QStringLiteral("ExtendTableTitleWgt"));
    auto* titleLayout = new QGridLayout(titleBar);
    titleLayout->setContentsMargins(0, 0, 5, 0);
    titleLayout->setSpacing(0);
    m_titleBtn = new QToolButton(titleBar);
    // The title button's events reach eventFilter, which drags the frame with them.
    m_titleBtn->installEventFilter(this);
    m_titleBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_titleBtn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_titleBtn->setObjectName(QStringLiteral("ExtendDockTitleBtn"));
    m_maxBtn = new QPushButton(titleBar);
    m_maxBtn->setMinimumSize(30, 30);
    m_maxBtn->setObjectName(QStringLiteral("MaxBtn"));
    // Stays hidden until setBtnsVisible asks for it.
    m_maxBtn->hide();
    m_closeBtn = new QPushButton(titleBar);
    m_closeBtn->setMinimumSize(30, 30);
    m_closeBtn->setObjectName(QStringLiteral("CloseBtn"));
    titleLayout->addWidget(m_titleBtn, 0, 0);
    titleLayout->addWidget(m_maxBtn, 0, 1);
    titleLayout->addWidget(m_closeBtn, 0, 2);
    m_dock->setTitleBarWidget(titleBar);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // The expanding spacer pushes OK and Cancel to the right, and the fixed spacer after them
    // keeps them 10 from the edge.
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_okBtn = new QPushButton(dictText("确定"));
    m_cancelBtn = new QPushButton(dictText("取消"));
    for (QPushButton* button : {m_okBtn, m_cancelBtn}) {
        // 50 x 30, wider when the text of another language needs it.
        button->setMinimumWidth(50);
        button->setFixedHeight(30);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        buttons->addWidget(button);
    }
    buttons->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    inner->addLayout(buttons, 1, 0);

    m_outerLayout->addWidget(m_innerWgt);
    // On this first call m_lookApplied is false, so the look is set without remaking the native
    // window.
    applyWindowLook(compositingManagerRunning());

    // UniqueConnection keeps a repeated connect from running a slot twice per click.
    connect(m_cancelBtn, &QPushButton::clicked, this, &CFramelessWgt::slotCancelBtn, Qt::UniqueConnection);
    connect(m_okBtn, &QPushButton::clicked, this, &CFramelessWgt::slotOkBtn, Qt::UniqueConnection);
    connect(m_closeBtn, &QPushButton::clicked, this, &CFramelessWgt::slotCloselBtn, Qt::UniqueConnection);
}

CFramelessWgt::~CFramelessWgt() = default;

void CFramelessWgt::applyWindowLook(bool composited)
{
    // Nothing changes when the look already matches the compositing state.
    if (m_lookApplied && composited == m_composited)
        return;
    // The window's visual (with or without alpha) is chosen when its native
    // window is made: a frame built earlier is made anew at its next show.
    const bool remake = m_lookApplied && testAttribute(Qt::WA_WState_Created) && isHidden();
    // setVisible calls this before a show, so a native window destroyed below is made again by
    // that same show, with the new visual.
    m_lookApplied = true;
    m_composited = composited;
    setAttribute(Qt::WA_TranslucentBackground, composited);
    // Translucency turned this on; an opaque window paints its background.
    if (!composited)
        setAttribute(Qt::WA_NoSystemBackground, false);
    // A margin of 5 on each side with a compositor: an inner widget of 480 x 300 gives a frame of
    // 490 x 310. Without a compositor the margin is 0.
    const int margin = composited ? kShadowMargin : 0;
    m_outerLayout->setContentsMargins(margin, margin, margin, margin);
    m_shadow->setEnabled(composited);
    if (remake)
        destroy();
}

void CFramelessWgt::setVisible(bool visible)
{
    // Only a change from hidden to visible asks the window system; hiding, or showing a frame that
    // is already visible, keeps the look.
    if (visible && isHidden())
        applyWindowLook(compositingManagerRunning());
    IFramelessWgt::setVisible(visible);
}

// The left and top bands are 10 pixels wide and the right and bottom bands 9. In a 300 x 400
// frame, (5, 395) gives column 1 plus row 30, so region 31 (bottom-left); (150, 200) gives 22.
int CFramelessWgt::borderRegion(const QPoint& point, const QSize& size)
{
    int column = 2;
    if (point.x() < 10)
        column = 1;
    else if (point.x() >= size.width() - 9)
        column = 3;
    int row = 20;
    if (point.y() < 10)
        row = 10;
    else if (point.y() >= size.height() - 9)
        row = 30;
    return row + column;
}

void CFramelessWgt::setContentWgt(QWidget* page)
{
    // The page is made a child of the dock before it becomes the dock's widget; a null page is
    // passed on without reparenting.
    if (page)
        page->setParent(m_dock);
    m_dock->setWidget(page);
}

IContentWgt* CFramelessWgt::contentWgt()
{
    // Null when there is no page or the page does not implement IContentWgt; every caller below
    // checks for that.
    return qobject_cast<IContentWgt*>(m_dock->widget());
}

void CFramelessWgt::setTitle(const QString& title, const QString& iconPath, const QSize& iconSize)
{
    // The title is kept untranslated so retranslate can look it up again in the current language.
    m_titleText = title;
    m_titleBtn->setText(dictText(title));
    m_titleBtn->setIconSize(iconSize);
    m_titleBtn->setIcon(fileIcon(iconPath));
}

void CFramelessWgt::setDeviceJson(const QJsonObject& device)
{
    if (IContentWgt* page = contentWgt())
        page->setDeviceJson(device);
}

void CFramelessWgt::setOkBtnEnabled(bool enabled)
{
    m_okBtn->setEnabled(enabled);
}

void CFramelessWgt::setCancelBtnEnabled(bool enabled)
{
    m_cancelBtn->setEnabled(enabled);
}

void CFramelessWgt::showWgt()
{
    // Without a page the frame is not shown at all.
    QWidget* page = m_dock->widget();
    if (!page)
        return;
    page->show();
    // The buttons are hidden and their row collapsed before showNormal, so the size showEvent
    // takes in is already the smaller one.
    if (showsNoButtons(page->objectName())) {
        m_cancelBtn->hide();
        m_okBtn->hide();
        dropButtonRow(m_innerWgt);
    }
    showNormal();
}

void CFramelessWgt::hideDockTitle()
{
    if (QWidget* old = m_dock->titleBarWidget())
        old->hide();
    // A bare widget replaces the title bar. The icon, the title, the close button and the drag by
    // title leave with the old bar, which is hidden.
    m_dock->setTitleBarWidget(new QWidget(m_dock));
}

void CFramelessWgt::showAtPos(const QList<EXmlParser::SettingInfo>& items, const QPoint& point)
{
    // Opens at 300 x 400, 10 left of and 20 below the point: a point of (500, 100) gives a
    // top-left of (490, 120).
    setGeometry(point.x() - 10, point.y() + 20, 300, 400);
    if (IContentWgt* page = contentWgt())
        page->setItemList(items);
}

void CFramelessWgt::setResizeEnable(bool enabled)
{
    // Read in mouseMoveEvent; when false, a border press still records its region, but the
    // geometry never changes.
    m_resizeAllowed = enabled;
}

void CFramelessWgt::setBtnsVisible(bool maxVisible, bool closeVisible)
{
    m_maxBtn->setVisible(maxVisible);
    m_closeBtn->setVisible(closeVisible);
}

void CFramelessWgt::setMaxSize(int width, int height)
{
    setMaximumSize(width, height);
}

void CFramelessWgt::slotOkBtn()
{
    // The page handles OK first; only pages listed in hidesAfterOk then close the frame.
    IContentWgt* page = contentWgt();
    if (page)
        page->OkBtnClicked();
    if (page && hidesAfterOk(page->objectName()))
        hide();
}

void CFramelessWgt::slotCancelBtn()
{
    IContentWgt* page = contentWgt();
    if (page)
        page->CancelBtnClicked();
    // Hides when there is no page or the page is not one that stays open after Cancel.
    if (!page || !staysAfterCancel(page->objectName()))
        hide();
}

void CFramelessWgt::slotCloselBtn()
{
    if (IContentWgt* page = contentWgt())
        page->CloseBtnClicked();
    // Close always hides the frame, after the page has been told.
    hide();
}

bool CFramelessWgt::event(QEvent* event)
{
    // The retranslation event is handled here and not passed to the base class.
    if (event->type() == RetranslateEvent::EventType) {
        retranslate();
        return true;
    }
    return IFramelessWgt::event(event);
}

void CFramelessWgt::retranslate()
{
    // The stored source texts are looked up again, so the title and both buttons follow the
    // current dictionary.
    m_titleBtn->setText(dictText(m_titleText));
    m_okBtn->setText(dictText("确定"));
    m_cancelBtn->setText(dictText("取消"));
}

bool CFramelessWgt::eventFilter(QObject* watched, QEvent* event)
{
    // Title button events feed the drag and still go on to the base filter, so the button sees
    // them too. Entering the inner widget resets the cursor, because a resize cursor set on the
    // frame would otherwise carry over to its children.
    if (watched == m_titleBtn)
        dragByTitle(event);
    else if (watched == m_innerWgt && event->type() == QEvent::Enter)
        setCursor(Qt::ArrowCursor);
    return IFramelessWgt::eventFilter(watched, event);
}

void CFramelessWgt::dragByTitle(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPos();
        // The global press point is the reference that later moves are measured from.
        m_dragging = true;
        m_dragX = global.x();
        m_dragY = global.y();
        break;
    }
    case QEvent::MouseMove: {
        if (!m_dragging)
            break;
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPos();
        const int dx = global.x() - m_dragX;
        const int dy = global.y() - m_dragY;
        // Small jitters of a click are no drag.
        if (std::abs(dx) + std::abs(dy) <= 3)
            break;
        // The reference moves only when a step exceeds 3, so small moves add up: two moves of (2,
        // 0) give a total of 4, and the frame then moves by that.
        m_dragX = global.x();
        m_dragY = global.y();
        if (isMaximized()) {
            // Keep the cursor at the same relative place on the restored frame.
            showNormal();
            QRect available;
            AppContext::instance().screenAvailableGeometry(available);
            // Keeps the cursor at the same fraction of the width. At x 960 on an area 1920 wide, a
            // frame 600 wide is put at 660, which leaves the cursor 300 into it. An area of zero
            // width gives 0.
            const int x = available.width() > 0 ? global.x() - global.x() * width() / available.width() : 0;
            move(x, dy);
        } else {
            move(pos() + QPoint(dx, dy));
        }
        setCursor(Qt::ArrowCursor);
        break;
    }
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    default:
        break;
    }
}

void CFramelessWgt::mousePressEvent(QMouseEvent* event)
{
    // The region is recorded for any button, but only a left press outside the inside starts a
    // resize.
    m_pressRegion = borderRegion(event->pos(), size());
    if (event->button() == Qt::LeftButton && m_pressRegion != kInside)
        m_resizing = true;
    // The geometry and global point at the press are the base of every later move, so each step is
    // computed from the press, not from the previous step.
    m_pressGeometry = geometry();
    m_pressX = event->globalPos().x();
    m_pressY = event->globalPos().y();
    IFramelessWgt::mousePressEvent(event);
}

void CFramelessWgt::mouseMoveEvent(QMouseEvent* event)
{
    // A maximised frame keeps its cursor; otherwise the cursor follows the region under the mouse.
    if (!isMaximized())
        setCursor(cursorForRegion(borderRegion(event->pos(), size())));
    if (m_resizing && m_resizeAllowed) {
        const int dx = event->globalPos().x() - m_pressX;
        const int dy = event->globalPos().y() - m_pressY;
        QRect rect = m_pressGeometry;
        // Region 31 gives column 1 and row 3, so the left edge moves by dx and the bottom edge by
        // dy; a column or row of 2 leaves those edges where they are.
        const int column = m_pressRegion % 10;
        const int row = m_pressRegion / 10;
        if (column == 1)
            rect.setLeft(rect.left() + dx);
        else if (column == 3)
            rect.setRight(rect.right() + dx);
        if (row == 1)
            rect.setTop(rect.top() + dy);
        else if (row == 3)
            rect.setBottom(rect.bottom() + dy);
        // right minus left is one less than the width, so the check needs a width of at least 200
        // and a height of at least 300. A drag to 199 wide is dropped whole, height change
        // included.
        if (rect.right() - rect.left() > kMinResizeWidth - 2 && rect.bottom() - rect.top() > kMinResizeHeight - 2)
            setGeometry(rect);
    }
    IFramelessWgt::mouseMoveEvent(event);
}

void CFramelessWgt::mouseReleaseEvent(QMouseEvent* event)
{
    // Any release ends the resize and brings back the arrow.
    m_resizing = false;
    setCursor(Qt::ArrowCursor);
    IFramelessWgt::mouseReleaseEvent(event);
}

void CFramelessWgt::showEvent(QShowEvent* event)
{
    // Without a page no placement is made; without a main window the centring is skipped but the
    // frame is still fitted into the area.
    QWidget* mainWindow = AppContext::instance().mainWidget();
    QWidget* page = m_dock->widget();
    if (page) {
        // The layouts take in what showing changed (the style sheet's
        // sizes, a page that chose its size as it was shown): the frame has
        // its size before it is placed.
        takeInPageSize(page);
        QRect available;
        AppContext::instance().screenAvailableGeometry(available);
        // Without a main window the frame stays where it was put, on the screen.
        QPoint wanted = pos();
        if (mainWindow) {
            wanted = FramePlacement::centredPoint(mainWindow->windowState() == Qt::WindowMaximized,
                                                  mainWindow->size(), page->size(), available.size());
        }
        // The chosen point is pulled into the available area, and the frame keeps its size.
        placeOnScreen(wanted, available);
    }
    IFramelessWgt::showEvent(event);
}

void CFramelessWgt::takeInPageSize(QWidget* page)
{
    // Each layout passes a change on to the layout above it only through a
    // posted event: the layouts from the page up to the frame are brought
    // up to date in order, so that the frame's own takes the page's size in.
    for (QWidget* widget = page; widget && widget != this; widget = widget->parentWidget()) {
        if (widget->layout())
            widget->layout()->activate();
    }
    // The frame's own layout comes last, after the layouts it depends on.
    m_outerLayout->activate();
}

void CFramelessWgt::placeOnScreen(const QPoint& wanted, const QRect& available)
{
    // Only the top-left corner of the fitted rectangle is used.
    move(FramePlacement::fitInArea(wanted, size(), available).topLeft());
}
