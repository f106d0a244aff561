/*
 * Builds the fixed, shadowed dock cards of the monitoring pages from three helpers. makeDockCard
 * creates the QDockWidget, gives it a title bar through makeDockTitleBtn, fills it with a
 * zero-margin grid content widget and then applies addCardShadow. The returned DockCard only
 * points at the widgets: the dock owns them through Qt parenting. setDockCardTitle later rewrites
 * the button text through the same dictionary lookup.
 */
#include "widgets/dockcard.h"

#include "app/textdictionary.h"
#include "widgets/cachedshadoweffect.h"
#include "widgets/fileicon.h"

#include <QDockWidget>
#include <QGridLayout>
#include <QIcon>
#include <QToolButton>

QToolButton* makeDockTitleBtn(QDockWidget* dock, const QString& iconPath, const QString& titleSource)
{
    auto* button = new QToolButton(dock);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setObjectName(QStringLiteral("ExtendDockTitleBtn"));
    button->setIconSize(QSize(30, 30));
    button->setIcon(fileIcon(iconPath));
    // An empty titleSource leaves the button with no text, without a dictionary lookup for an
    // empty key.
    if (!titleSource.isEmpty())
        button->setText(dictText(titleSource));
    dock->setTitleBarWidget(button);
    return button;
}

void addCardShadow(QWidget* widget)
{
    // The effect is parented to the widget, and setGraphicsEffect makes the widget its owner,
    // replacing any earlier effect.
    auto* shadow = new CachedShadowEffect(widget);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(QStringLiteral("#444444")));
    shadow->setBlurRadius(15);
    widget->setGraphicsEffect(shadow);
}

DockCard makeDockCard(QWidget* parent, const QString& iconPath, QWidget* control, const QString& titleSource)
{
    DockCard card;
    card.dock = new QDockWidget(parent);
    card.dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    card.dock->setAllowedAreas(Qt::NoDockWidgetArea);
    card.dock->setAttribute(Qt::WA_TranslucentBackground);
    card.titleBtn = makeDockTitleBtn(card.dock, iconPath, titleSource);

    card.content = new QWidget(card.dock);
    card.content->setObjectName(QStringLiteral("DockContentWgt"));
    card.contentLayout = new QGridLayout(card.content);
    card.contentLayout->setSpacing(0);
    card.contentLayout->setContentsMargins(0, 0, 0, 0);
    if (control)
        card.contentLayout->addWidget(control, 0, 0);
    card.dock->setWidget(card.content);

    addCardShadow(card.dock);
    return card;
}

void setDockCardTitle(const DockCard& card, const QString& titleSource)
{
    if (card.titleBtn)
        card.titleBtn->setText(dictText(titleSource));
}
