// NB-IoT page: access point name, user and password, uplink mode, IP
// address and the modem state (holding registers 4000 to 4032, 5000 to 5008).

#include "app/fit/fieldwidths.h"
#include "app/window/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/registers/busycontrols.h"
#include "app/registers/multistep.h"
#include "app/registers/registers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QPushButton>
#include <QStatusBar>

namespace {

// The four blocks from here to the mode register lie end to end: APN 4000 to 4015, user 4016 to
// 4023, password 4024 to 4031, mode 4032. A larger count in one of them would reach into the next.
const int kApnStart = 4000;
const int kApnCount = 16;
const int kUserStart = 4016;
const int kUserCount = 8;
const int kPasswordStart = 4024;
const int kPasswordCount = 8;
const int kModeRegister = 4032;
const int kStatusRegister = 5000;
const int kIpStart = 5001;
const int kIpCount = 8;

// Pause between the requests of Reload and Apply.
const int kStepWait = 2000;

// Shared by the mode row's own Write and by Apply, so both report a missing selection in the same
// words.
const char *const kModeMissing = "Please select the IOT mode.";

} // namespace

// Widest values of the fields filled here. The APN, user and password are the operator's own
// text; a long one scrolls.
void MainWindow::declareNbiotPageWidths()
{
    FieldWidths::declare(ui->userLineEdit, FieldWidths::freeText(16));
    FieldWidths::declare(ui->passwordLineEdit, FieldWidths::freeText(16));
    FieldWidths::declare(ui->apnLineEdit, FieldWidths::freeText(32));
    // The device keeps an address or a host name of up to 16 characters.
    FieldWidths::declare(ui->ipLineEdit, FieldWidths::nameText(2 * kIpCount));
    // Three candidates for one field: in a proportional font the name with the most letters need
    // not be the widest.
    FieldWidths::declare(ui->nbStatusLineEdit, "CEL_SIM_NOT_READY");
    FieldWidths::declare(ui->nbStatusLineEdit, "CEL_MODULE_READY");
    FieldWidths::declare(ui->nbStatusLineEdit, "CEL_DISCONNECTED");
}

// ---------------------------------------------------------------- rows

void MainWindow::on_apnRead_clicked()
{
    readRegisters(kApnStart, kApnCount, &MainWindow::apnReadReady);
}

void MainWindow::apnReadReady()
{
    textReadReady(ui->apnLineEdit);
}

void MainWindow::on_apnWrite_clicked()
{
    writeText(ui->apnLineEdit, kApnStart, kApnCount);
}

void MainWindow::on_nbModelRead_clicked()
{
    readRegister(kModeRegister, &MainWindow::nbModelReadReady);
}

void MainWindow::nbModelReadReady()
{
    // A plain call from the slot, so sender() inside comboReadReady still gives the reply that
    // triggered this one. Calling it outside a reply's signal would leave it without a reply.
    comboReadReady(ui->nbmodelCombox);
}

void MainWindow::on_nbModeWrite_clicked()
{
    writeComboIndex(ui->nbmodelCombox, kModeRegister, kModeMissing);
}

void MainWindow::on_userRead_clicked()
{
    readRegisters(kUserStart, kUserCount, &MainWindow::userReadReady);
}

void MainWindow::userReadReady()
{
    textReadReady(ui->userLineEdit);
}

void MainWindow::on_userWrite_clicked()
{
    writeText(ui->userLineEdit, kUserStart, kUserCount);
}

void MainWindow::on_passwordRead_clicked()
{
    readRegisters(kPasswordStart, kPasswordCount, &MainWindow::passwordReadReady);
}

void MainWindow::passwordReadReady()
{
    textReadReady(ui->passwordLineEdit);
}

void MainWindow::on_passwordWrite_clicked()
{
    writeText(ui->passwordLineEdit, kPasswordStart, kPasswordCount);
}

void MainWindow::on_ipRead_clicked()
{
    readRegisters(kIpStart, kIpCount, &MainWindow::ipReadReady);
}

void MainWindow::ipReadReady()
{
    textReadReady(ui->ipLineEdit);
}

void MainWindow::on_ipWrite_clicked()
{
    writeText(ui->ipLineEdit, kIpStart, kIpCount);
}

void MainWindow::on_nbStatusRead_clicked()
{
    readRegister(kStatusRegister, &MainWindow::statusReadReady);
}

void MainWindow::statusReadReady()
{
    numberReadReady(ui->nbStatusLineEdit);
}

void MainWindow::on_nbStatusWrite_clicked()
{
    writeNumber(ui->nbStatusLineEdit, kStatusRegister);
}

// ---------------------------------------------------------------- helpers

void MainWindow::comboReadReady(QComboBox *box)
{
    // The register value is taken as the item index. Without a box the reply is still handled, but
    // its value is not shown.
    handleRead(sender(), 1, [box](const QVector<quint16> &v) {
        if (box)
            showItemIndex(box, v[0]);
    });
}

// True means that the write was handed to writeUnit, not that the device has accepted it. False
// comes without a message when there is no link or no box; only a missing selection is reported to
// the operator.
bool MainWindow::writeComboIndex(QComboBox *box, int address, const QString &missing)
{
    if (!modbusDevice || !box)
        return false;
    ui->statusBar->clearMessage();

    // A combo that a read left without an item would go out as 65535.
    if (box->currentIndex() < 0) {
        showError(missing);
        return false;
    }
    // The item's position is itself the register value, so the order of the combo's items must
    // match the device's mode numbers. Inserting or sorting items would change what is written.
    writeUnit(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, address,
                              QVector<quint16>{quint16(box->currentIndex())}));
    return true;
}

void MainWindow::showNbStatus(int status, QLineEdit *edit)
{
    // Ordered by status code, from -1 for the first name to 7 for the last. A new name belongs at
    // the end, or the codes after it shift.
    static const char *const names[] = {
        "CEL_ERROR",         "CEL_NOT_READY",   "CEL_PORT_READY",
        "CEL_MODULE_READY",  "CEL_SIM_NOT_READY", "CEL_PIN_REQUEST",
        "CEL_SIM_READY",     "CEL_DISCONNECTED", "CEL_CONNECTED",
    };
    if (!edit)
        return;
    // The register arrives unsigned, so the cast brings back negative codes: 65535 becomes -1,
    // index 0, "CEL_ERROR". Code 3 gives index 4, "CEL_SIM_NOT_READY", while 8 gives index 9, past
    // the table, and shows as "8".
    const int code = qint16(status);
    const int index = code + 1;   // the table starts at -1
    if (index >= 0 && index < int(sizeof names / sizeof names[0]))
        edit->setText(QString::fromLatin1(names[index]));
    else
        edit->setText(QString::number(code));   // a state this program has no name for
}

// ---------------------------------------------------------------- page commands

void MainWindow::on_nbReload_clicked()
{
    if (!modbusDevice)
        return;
    BusyControls busy{ui->nbReload, ui->nbApply};
    MultiStepCommand command(this);
    // Values read before the link changed are not shown as the new device's.
    command.whenUnbound([this] {
        for (QLineEdit *edit : {ui->apnLineEdit, ui->userLineEdit, ui->passwordLineEdit, ui->ipLineEdit,
                                ui->nbStatusLineEdit})
            edit->clear();
        // With no item selected, writeComboIndex refuses to write, so the old device's mode cannot
        // go to the new one by accident.
        ui->nbmodelCombox->setCurrentIndex(-1);
    });
    // Each step runs the same slot as the row's own Read button, so a change to a row's read also
    // applies here. The last step has no pause, as no request follows it.
    command.step(tr("APN"), [&] { on_apnRead_clicked(); });
    command.pause(kStepWait);
    command.step(tr("User"), [&] { on_userRead_clicked(); });
    command.pause(kStepWait);
    command.step(tr("PassWord"), [&] { on_passwordRead_clicked(); });
    command.pause(kStepWait);
    command.step(tr("IP"), [&] { on_ipRead_clicked(); });
    command.pause(kStepWait);
    command.step(tr("Status"), [&] { on_nbStatusRead_clicked(); });
    command.pause(kStepWait);
    command.step(tr("IOT Mode"), [&] { on_nbModelRead_clicked(); });
    command.finish();
}

void MainWindow::on_nbApply_clicked()
{
    if (!modbusDevice)
        return;
    BusyControls busy{ui->nbApply, ui->nbReload};
    MultiStepCommand command(this);

    // Empty fields are left as the device holds them; the pause follows
    // only a step that sent its write.
    const struct {
        // QT_TR_NOOP only marks the text for the translation tools; the translation itself happens
        // at tr(field.name), where the tools could not see a literal.
        const char *name;
        QLineEdit *edit;
        int start;
        int count;
    } texts[] = {
        {QT_TR_NOOP("APN"), ui->apnLineEdit, kApnStart, kApnCount},
        {QT_TR_NOOP("User"), ui->userLineEdit, kUserStart, kUserCount},
        {QT_TR_NOOP("PassWord"), ui->passwordLineEdit, kPasswordStart, kPasswordCount},
        {QT_TR_NOOP("IP"), ui->ipLineEdit, kIpStart, kIpCount},
    };
    for (const auto &field : texts) {
        // The text is not trimmed, so a field holding only blanks still gets its step. Apply
        // cannot empty a text on the device, because an empty field is skipped.
        if (field.edit->text().isEmpty())
            continue;
        // The lambda holds field by reference, so it has to run within this turn of the loop.
        command.step(tr(field.name), [&] { writeText(field.edit, field.start, field.count); });
        if (command.stepSent())
            command.pause(kStepWait);
    }

    // Unlike the texts, the mode is not optional: a combo without a selection fails the command.
    // As this step comes last, the filled text fields have already had their turn by then.
    const bool modeSet = command.step(tr("IOT Mode"), [&] {
        return writeComboIndex(ui->nbmodelCombox, kModeRegister, kModeMissing);
    });
    // A sent write gets its pause. If nothing was sent, the command fails only when
    // writeComboIndex itself refused.
    if (command.stepSent())
        command.pause(kStepWait);
    else if (!modeSet)
        command.fail(kModeMissing);

    command.finish();
}
