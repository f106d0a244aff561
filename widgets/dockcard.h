#pragma once

#include <QString>

class QDockWidget;
class QGridLayout;
class QToolButton;
class QWidget;

// The card in which the monitoring pages show a table or a curve: a
// QDockWidget that cannot be moved, floated or closed (no features, no
// allowed areas), with a translucent background and a soft drop shadow
// (offset 0, colour "#444444", blur 15). Its title bar is a tool button
// named "ExtendDockTitleBtn" (text beside a 30 x 30 icon, expanding both
// ways); its widget is a "DockContentWgt" whose grid layout (spacing 0,
// no margins) holds the card's control in cell (0, 0). The application
// style sheet dresses the parts by these object names.
struct DockCard {
    QDockWidget* dock = nullptr;
    QToolButton* titleBtn = nullptr;
    QWidget* content = nullptr;
    QGridLayout* contentLayout = nullptr;
};

// Builds a card, child of parent. The title is the dictionary text of
// titleSource (empty when titleSource is empty); control, when given, goes
// into cell (0, 0) of the content. The caller places card.dock in its
// layout and sets the title again on a language change (setDockCardTitle).
DockCard makeDockCard(QWidget* parent, const QString& iconPath, QWidget* control = nullptr,
                      const QString& titleSource = QString());

// The card's title: the dictionary text of titleSource.
void setDockCardTitle(const DockCard& card, const QString& titleSource);

// The two halves of a card for a dock laid out differently (the device
// list puts its list straight into the dock and the shadow on itself):
// the title button, made the dock's title bar, and the card's shadow on
// any widget.
QToolButton* makeDockTitleBtn(QDockWidget* dock, const QString& iconPath, const QString& titleSource = QString());
void addCardShadow(QWidget* widget);
