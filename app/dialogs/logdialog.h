#pragma once

#include <QDialog>

namespace Ui {
class logdialog;
}

// A text area with "Show" and "Download" buttons. The main window keeps one;
// nothing opens it yet.
class logdialog : public QDialog
{
    Q_OBJECT

public:
    explicit logdialog(QWidget *parent = nullptr);
    ~logdialog() override;

private:
    Ui::logdialog *ui = nullptr;
};
