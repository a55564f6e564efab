#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class obis_edit;
}

// Rewrites the code of one entry of the OBIS list; the main window sends it.
class obis_edit : public QDialog
{
    Q_OBJECT

public:
    explicit obis_edit(QWidget *parent = nullptr);
    ~obis_edit() override;

    int row = 0;
    // The row's code when the dialog was opened for it: the write goes out
    // only while the row still shows it.
    QString shownCode;
    Ui::obis_edit *ui = nullptr;

private slots:
    void on_obisAdd_clicked();
};
