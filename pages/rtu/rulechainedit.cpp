#include "pages/rtu/rulechainedit.h"
#include "app/fit/dialogfit.h"
#include "app/fit/fieldwidths.h"
#include "ui_rulechainedit.h"

#include "app/fit/connectbyname.h"
#include "app/registers/registers.h"
#include "app/window/mainwindow.h"
#include "pages/rtu/rulecodec.h"
#include "pages/tables/entrytable.h"

#include <QComboBox>

namespace {

// The number a combo box shows, or keep when it shows no item.
quint16 numberOf(const QComboBox *box, quint16 keep)
{
    return box->currentIndex() < 0 ? keep : quint16(box->currentText().toUInt());
}

} // namespace

ruleChainEdit::ruleChainEdit(QWidget *parent, int row)
    : QDialog(parent)
    , row(row)
    , ui(new Ui::ruleChainEdit)
{
    ui->setupUi(this);
    connectByName(this);

    for (int n = 1; n <= 250; ++n) {
        ui->ruleChainInIDComboBox->addItem(QString::number(n));
        ui->ruleChainOutIDComBox->addItem(QString::number(n));
    }
    for (int n = 0; n <= 7; ++n) {
        ui->ruleChainInChComboBox->addItem(QString::number(n));
        ui->ruleChainOutChComboBox->addItem(QString::number(n));
    }
    ui->ruleChainRuleTypeComBox->addItems({QStringLiteral("V-V"), QStringLiteral("V-A"),
                                           QStringLiteral("A-V"), QStringLiteral("A-A")});
    // The widest values its fields show.
    FieldWidths::declare(ui->ruleChainRuleNameEdit, FieldWidths::nameText(8));
    fitDialog(this);

    MainWindow *w = mainWindow();
    if (!w)
        return;
    openedSession = w->session.current();
    if (row < 0 || row >= w->ruleChainRows.size())
        return;

    // A value outside a box's list leaves that box without a current item.
    opened = w->ruleChainRows.at(row);
    ui->ruleChainRuleNameEdit->setText(opened.tag);
    ui->ruleChainInChComboBox->setCurrentIndex(opened.inChannel);
    ui->ruleChainInIDComboBox->setCurrentIndex(int(opened.inDevId) - 1);
    ui->ruleChainOutChComboBox->setCurrentIndex(opened.outChannel);
    ui->ruleChainOutIDComBox->setCurrentIndex(int(opened.outDevId) - 1);
    ui->ruleChainRuleTypeComBox->setCurrentIndex(opened.type);
}

ruleChainEdit::~ruleChainEdit()
{
    delete ui;
}

MainWindow *ruleChainEdit::mainWindow() const
{
    return qobject_cast<MainWindow *>(parentWidget());
}

void ruleChainEdit::on_ruleChainEditPushButton_clicked()
{
    const QString tag = ui->ruleChainRuleNameEdit->text();
    const QString problem = RuleCodec::tagProblem(tag, RuleCodec::tagTooLongMessage());
    if (!problem.isEmpty()) {
        showError(problem);
        return;
    }

    MainWindow *w = mainWindow();
    if (!w || row < 0 || row >= w->ruleChainRows.size())
        return;

    // The window may have been connected to another device meanwhile, whose
    // entry can look the same; or another command may have changed the
    // entry since the dialog opened (Delete, Clear, a Check, Add into a
    // freed entry): storing now would overwrite what the device holds there.
    if (!w->session.isCurrent(openedSession)) {
        showError(RuleCodec::sessionChangedMessage());
        close();
        return;
    }
    if (!w->ruleChainTable.mayChange(row, opened, w->modbusDevice != nullptr, true)) {
        close();
        return;
    }
    RuleChainRow &r = w->ruleChainRows[row];

    // A box without a current item keeps the value the row has.
    r.tag = tag;
    r.inChannel = numberOf(ui->ruleChainInChComboBox, r.inChannel);
    r.inDevId = numberOf(ui->ruleChainInIDComboBox, r.inDevId);
    r.outChannel = numberOf(ui->ruleChainOutChComboBox, r.outChannel);
    r.outDevId = numberOf(ui->ruleChainOutIDComBox, r.outDevId);
    if (ui->ruleChainRuleTypeComBox->currentIndex() >= 0)
        r.type = qint16(ui->ruleChainRuleTypeComBox->currentIndex());
    opened = r;

    emit ruleChainSignal(row);
    close();
}
