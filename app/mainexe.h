#pragma once

#include <QMainWindow>

// The main window.
class CMainExe : public QMainWindow
{
    Q_OBJECT
public:
    explicit CMainExe(QWidget* parent = nullptr);
    ~CMainExe() override;

    void init();
    void applyStyle();

protected:
    void closeEvent(QCloseEvent* event) override;
};
