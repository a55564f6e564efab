#include "fieldwidths.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOption>

namespace {

// The widest text each field can be given: "0" stands for any digit (all
// digits are equally wide in the program's fonts), "D" for the widest hex
// digit, "W" for the widest letter, "Wed" for the widest weekday.
struct Widest
{
    const char *field;
    const char *text;
};

const Widest kWidest[] = {
    {"portEdit_3", "WWWWWWWWWWWWWWWW"},
    {"portEdit_2", "000"},
    {"srcIDLineEdit", "000"},
    {"aesLineEdit", "WWWWWWWWWWWWWWWW"},
    {"ResTOutlineEdit", "000"},
    {"KDTimeOutlineEdit", "00000"},
    {"FrequencyComboBox", "000.0"},
    {"otaaDevEuiLine", "DD DD DD DD DD DD DD DD"},
    {"otaaAppEuiLine", "DD DD DD DD DD DD DD DD"},
    {"otaaAppKeyLine", "DD DD DD DD DD DD DD DD DD DD DD DD DD DD DD DD"},
    {"abpDevAddrLine", "DD DD DD DD"},
    {"abpAppsKeyLine", "DD DD DD DD DD DD DD DD DD DD DD DD DD DD DD DD"},
    {"abpNswksKeyLine", "DD DD DD DD DD DD DD DD DD DD DD DD DD DD DD DD"},
    {"sensorTypeLineEdit", "WWWWWWWW"},
    {"sensorCountDownLineEdit", "00000"},
    {"sensorTSLineEdit", "0000-00-00 00:00:00 Wed"},
    {"ruleIntervalLineEdit", "-00000"},
    {"userLineEdit", "WWWWWWWWWWWWWWWW"},
    {"passwordLineEdit", "WWWWWWWWWWWWWWWW"},
    {"dlmsReadout", "0000000000"},
    {"dlmsPwd", "WWWWWWWWWWWWWWWW"},
    {"dlmsLstSeen", "0000-00-00 00:00:00 Wed"},
    {"mbusTimestampEdit", "0000-00-00 00:00:00 Wed"},
    {"usernameLineEdit", "WWWWWWWWWWWWWWWW"},
    {"systemVersionLineEdit", "WWWWWWWWWWWWWWWW"},
    {"SNShow", "WWWWWWWWWWWWWWWW"},
    {"globalTSLineEdit", "0000-00-00 00:00:00 Wed"},
    {"sensorTypeLE", "WWWWWWWW"},
    {"ruleChainRuleNameEdit", "WWWWWWWW"},
    {"ruleNameLineEdit", "WWWWWWWW"},
};

// The widest of the themes' frames and paddings around a line edit's text,
// with the edit's own margins and its cursor.
int frameAllowance(const QLineEdit *edit)
{
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit);
    return 2 * qMax(frame, 2) + 2 * 2 + 1 + 8;
}

void fit(QWidget *field, const QString &text)
{
    QLineEdit *edit = qobject_cast<QLineEdit *>(field);
    int extra = 0;
    if (auto *combo = qobject_cast<QComboBox *>(field)) {
        edit = combo->lineEdit();
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = true;
        // Room the drop-down button takes, in either theme.
        extra = combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, &opt, combo)
            + QFontMetrics(combo->font()).horizontalAdvance(QLatin1Char('M')) * 2;
    }
    if (!edit)
        return;
    const QMargins margins = edit->textMargins();
    const int width = QFontMetrics(field->font()).horizontalAdvance(text) + frameAllowance(edit)
        + margins.left() + margins.right() + extra;
    if (field->maximumWidth() < width)
        field->setMaximumWidth(width);
    if (field->minimumWidth() < width)
        field->setMinimumWidth(width);
}

} // namespace

void fitFieldWidths(QWidget *form)
{
    for (const Widest &widest : kWidest) {
        const QString name = QString::fromLatin1(widest.field);
        for (QWidget *field : form->findChildren<QWidget *>(name))
            fit(field, QString::fromLatin1(widest.text));
    }
}
