/*
 * Builds the about page: a fixed 870 by 320 grid whose single row holds a blank label, then the
 * translated title above the version text. A retranslate event rewrites only the title, and OK
 * hides the page.
 */
#include "app/aboutwgt.h"

#include "app/textdictionary.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>

AboutWgt::AboutWgt(QWidget* parent) : IContentWgt(parent)
{
    setFixedSize(870, 320);
    auto* grid = new QGridLayout(this);

    auto* row = new QHBoxLayout;
    auto* spacer = new QLabel(this);
    // Equal minimum and maximum pin the blank label at 365 by 30, which pushes the texts to the
    // right.
    spacer->setMinimumSize(365, 30);
    spacer->setMaximumSize(365, 30);
    row->addWidget(spacer);
    auto* texts = new QVBoxLayout;
    m_titleLabel = new QLabel(dictText("UPS监控"), this);
    texts->addWidget(m_titleLabel);
    texts->addWidget(new QLabel(versionText(), this));
    row->addLayout(texts);
    row->setSpacing(10);
    grid->addLayout(row, 0, 0, 1, 1);
}

QString AboutWgt::versionText()
{
    return QStringLiteral("Version 1.43_C");
}

void AboutWgt::OkBtnClicked()
{
    hide();
}

bool AboutWgt::event(QEvent* event)
{
    if (event->type() == RetranslateEvent::EventType) {
        m_titleLabel->setText(dictText("UPS监控"));
        return true;
    }
    return IContentWgt::event(event);
}
