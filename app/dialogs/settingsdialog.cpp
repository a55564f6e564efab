/*
 * Loads the settings into the form once, at construction, and copies them back only when a click
 * on the apply button runs apply(). Closing the dialog any other way leaves currentSettings alone,
 * but the edited fields stay as they were, since nothing reloads them.
 */
#include "app/dialogs/settingsdialog.h"
#include "app/fit/connectbyname.h"
#include "app/fit/dialogfit.h"
#include "ui_settingsdialog.h"

#include <QPushButton>

SettingsDialog::SettingsDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SettingsDialog)
{
    ui->setupUi(this);
    connectByName(this);

    ui->parityCombo->setCurrentIndex(0);
    ui->baudCombo->setCurrentText(QString::number(currentSettings.baud));
    ui->dataBitsCombo->setCurrentText(QString::number(currentSettings.dataBits));
    ui->stopBitsCombo->setCurrentText(QString::number(currentSettings.stopBits));
    ui->timeoutSpinner->setValue(currentSettings.responseTime);
    ui->retriesSpinner->setValue(currentSettings.numberOfRetries);

    connect(ui->applyButton, &QPushButton::clicked, ui->applyButton, [this] { apply(); });

    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    fitDialog(this);
}

SettingsDialog::~SettingsDialog()
{
    delete ui;
}

void SettingsDialog::apply()
{
    // The list has no item for code 1: "Even" is 2 and so on.
    const int parityIndex = ui->parityCombo->currentIndex();
    // Index 1 gives 2 and index 3 gives 4; index 0 and -1 (no selection) both give 0.
    currentSettings.parity = parityIndex > 0 ? parityIndex + 1 : 0;
    // toInt() yields 0 for text that is not a whole number.
    currentSettings.baud = ui->baudCombo->currentText().toInt();
    currentSettings.dataBits = ui->dataBitsCombo->currentText().toInt();
    currentSettings.stopBits = ui->stopBitsCombo->currentText().toInt();
    currentSettings.responseTime = ui->timeoutSpinner->value();
    currentSettings.numberOfRetries = ui->retriesSpinner->value();
    hide();
}
