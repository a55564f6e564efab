#include "fieldwidths.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <QVector>

namespace {

// A field and its widest value: a pattern, or a free text of some length.
struct Widest
{
    const char *field;
    const char *pattern;
    int freeText;
};

// Not here: the CoAP URL and the DTLS PSK (64 characters each), whose
// widest values cannot fit their rows in the window.
const Widest kWidest[] = {
    {"portEdit_3", nullptr, 16},
    {"portEdit_2", "###", 0},
    {"srcIDLineEdit", "###", 0},
    {"aesLineEdit", nullptr, 16},
    {"ResTOutlineEdit", "###", 0},
    {"KDTimeOutlineEdit", "#####", 0},
    {"FrequencyComboBox", "###.#", 0},
    {"otaaDevEuiLine", "%% %% %% %% %% %% %% %%", 0},
    {"otaaAppEuiLine", "%% %% %% %% %% %% %% %%", 0},
    {"otaaAppKeyLine", "%% %% %% %% %% %% %% %% %% %% %% %% %% %% %% %%", 0},
    {"abpDevAddrLine", "%% %% %% %%", 0},
    {"abpAppsKeyLine", "%% %% %% %% %% %% %% %% %% %% %% %% %% %% %% %%", 0},
    {"abpNswksKeyLine", "%% %% %% %% %% %% %% %% %% %% %% %% %% %% %% %%", 0},
    {"sensorTypeLineEdit", nullptr, 8},
    {"sensorCountDownLineEdit", "#####", 0},
    {"sensorTSLineEdit", "####-##-## ##:##:## ~", 0},
    {"ruleIntervalLineEdit", "-#####", 0},
    {"userLineEdit", nullptr, 16},
    {"passwordLineEdit", nullptr, 16},
    {"apnLineEdit", nullptr, 32},
    {"srvLineEdit", nullptr, 32},
    {"topicLineEdit", nullptr, 64},
    {"idLineEdit", nullptr, 32},
    {"dtlsUSerIDLineEdit", nullptr, 32},
    {"dtlsURLGetLineEdit", nullptr, 80},
    {"payloadLineEdit", nullptr, 80},
    {"dlmsReadout", "##########", 0},
    {"dlmsPwd", nullptr, 16},
    {"dlmsLstSeen", "####-##-## ##:##:## ~", 0},
    {"mbusTimestampEdit", "####-##-## ##:##:## ~", 0},
    {"usernameLineEdit", nullptr, 16},
    {"systemVersionLineEdit", nullptr, 16},
    {"SNShow", nullptr, 16},
    {"globalTSLineEdit", "####-##-## ##:##:## ~", 0},
    {"sensorTypeLE", nullptr, 8},
    {"ruleChainRuleNameEdit", nullptr, 8},
    {"ruleNameLineEdit", nullptr, 8},
};

QString widestOf(const QFontMetrics &fm, const QStringList &choices)
{
    QString best;
    for (const QString &c : choices) {
        if (fm.horizontalAdvance(c) > fm.horizontalAdvance(best))
            best = c;
    }
    return best;
}

QStringList characters(const char *set)
{
    QStringList list;
    for (const char *c = set; *c; ++c)
        list << QString(QLatin1Char(*c));
    return list;
}

// The width the edit needs to show the pattern's text whole; a masked edit
// shows one mask character per character.
int neededWidth(const QLineEdit *edit, const QString &pattern)
{
    const QFontMetrics fm(edit->font());
    int text = FieldWidths::patternWidth(fm, pattern);
    if (edit->echoMode() == QLineEdit::Password || edit->echoMode() == QLineEdit::PasswordEchoOnEdit) {
        const QChar mask(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit));
        text = fm.horizontalAdvance(QString(pattern.size(), mask));
    }
    // The text scrolls once it and the cursor after it need more than the area.
    return text + 1 + edit->width() - FieldWidths::textArea(edit).width();
}

void growTo(QWidget *field, int width)
{
    if (field->maximumWidth() < width)
        field->setMaximumWidth(width);
    if (field->minimumWidth() < width)
        field->setMinimumWidth(width);
}

void fit(QWidget *field, const QString &pattern)
{
    if (auto *combo = qobject_cast<QComboBox *>(field)) {
        if (!combo->lineEdit())
            return;
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = true;
        opt.frame = combo->hasFrame();
        const QRect edit =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
        growTo(combo, neededWidth(combo->lineEdit(), pattern) + combo->width() - edit.width());
    } else if (auto *edit = qobject_cast<QLineEdit *>(field)) {
        growTo(edit, neededWidth(edit, pattern));
    }
}

} // namespace

namespace FieldWidths {

QString widestText(const QFontMetrics &fm, const QString &pattern)
{
    const QString digit = widestOf(fm, characters("0123456789"));
    const QString hex = widestOf(fm, characters("0123456789ABCDEF"));
    const QString weekday = widestOf(fm, {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                          QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                                          QStringLiteral("Sun")});
    QString out;
    for (const QChar c : pattern) {
        switch (c.unicode()) {
        case '#': out += digit; break;
        case '%': out += hex; break;
        case '~': out += weekday; break;
        case '@': break;
        default: out += c;
        }
    }
    return out;
}

int patternWidth(const QFontMetrics &fm, const QString &pattern)
{
    return fm.horizontalAdvance(widestText(fm, pattern))
        + int(pattern.count(QLatin1Char('@'))) * fm.averageCharWidth();
}

QRect textArea(const QLineEdit *edit)
{
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.rect = edit->contentsRect();
    opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    if (edit->isReadOnly())
        opt.state |= QStyle::State_ReadOnly;
    opt.features = QStyleOptionFrame::None;
    QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
    r = r.marginsRemoved(edit->textMargins());
    // The line edit keeps 2 px of its own on either side of the text.
    return r.adjusted(2, 0, -2, 0);
}

} // namespace FieldWidths

void fitFieldWidths(QWidget *form)
{
    // Fonts and frames as the style sheet makes them.
    form->ensurePolished();
    QHash<QString, const Widest *> byName;
    for (const Widest &widest : kWidest)
        byName.insert(QString::fromLatin1(widest.field), &widest);
    // One walk of the tree; a name may stand in the window and a dialog.
    for (QWidget *field : form->findChildren<QWidget *>()) {
        const Widest *widest = byName.value(field->objectName());
        if (widest)
            fit(field, widest->pattern ? QString::fromLatin1(widest->pattern)
                                       : QString(widest->freeText, QLatin1Char('@')));
    }
}

void fitHeaderCaptions(QWidget *form)
{
    form->ensurePolished();
    for (QTableView *view : form->findChildren<QTableView *>()) {
        QHeaderView *header = view->horizontalHeader();
        if (!header || header->isHidden())
            continue;
        header->ensurePolished();
        const int count = header->count();
        QVector<int> spare(count, 0);
        int short_ = 0;
        for (int c = 0; c < count; ++c) {
            if (header->isSectionHidden(c) || header->sectionResizeMode(c) != QHeaderView::Interactive)
                continue;
            const int gap = header->sectionSize(c) - header->sectionSizeHint(c);
            if (gap < 0)
                short_ -= gap;
            else
                spare[c] = gap;
        }
        if (short_ == 0)
            continue;
        const bool keepTotal = view->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
        int taken = 0;
        for (int c = 0; keepTotal && c < count && taken < short_; ++c) {
            const int take = qMin(spare[c], short_ - taken);
            if (take > 0)
                header->resizeSection(c, header->sectionSize(c) - take);
            taken += take;
        }
        // A table without that room scrolls rather than cut a caption.
        if (keepTotal && taken < short_)
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        int given = short_;
        for (int c = 0; c < count && given > 0; ++c) {
            if (header->isSectionHidden(c) || header->sectionResizeMode(c) != QHeaderView::Interactive)
                continue;
            const int gap = header->sectionSizeHint(c) - header->sectionSize(c);
            if (gap <= 0)
                continue;
            const int add = qMin(gap, given);
            header->resizeSection(c, header->sectionSize(c) + add);
            given -= add;
        }
    }
}
