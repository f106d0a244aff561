#include "app/mainexe.h"

#include "app/settingsfiles.h"

#include <QApplication>
#include <QCloseEvent>

CMainExe::CMainExe(QWidget* parent) : QMainWindow(parent)
{
    resize(1172, 680);
}

CMainExe::~CMainExe() = default;

void CMainExe::init() {}

void CMainExe::applyStyle()
{
    setWindowTitle(QStringLiteral("ZEV"));
    QApplication::setStyle(QStringLiteral("windows"));
    showMaximized();
}

void CMainExe::closeEvent(QCloseEvent* event)
{
    if (getSystemTrayEn() == 1) {
        event->ignore();
        showMinimized();
        return;
    }
    event->accept();
    QApplication::quit();
}
