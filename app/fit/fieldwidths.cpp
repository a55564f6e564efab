#include "app/fit/fieldwidths.h"

#include "app/fit/dialogfit.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOption>
#include <QVariant>

namespace {

// The patterns declared for a field.
const char kDeclaredPatternsProperty[] = "fieldWidestValues";
// A fitted widget's own width limits from its form (least as width, most
// as height), kept when a fit first changes them: until then the widget's
// own are.
const char kFormLimitsProperty[] = "fitBaseWidthLimits";

// A dynamic property of the object, or none. Most widgets have no dynamic
// property at all, and a look-up by name goes through all the properties
// of their classes first.
QVariant dynamicProperty(const QObject *o, const char *name)
{
    if (o->dynamicPropertyNames().isEmpty())
        return QVariant();
    return o->property(name);
}

void addPattern(QWidget *field, const QString &pattern)
{
    QStringList patterns = dynamicProperty(field, kDeclaredPatternsProperty).toStringList();
    patterns << pattern;
    field->setProperty(kDeclaredPatternsProperty, patterns);
}

// The area a line edit draws its text in, in its own coordinates.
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

int textWidth(const QLineEdit *edit, const QString &pattern, PatternWidths &widths)
{
    if (edit->echoMode() == QLineEdit::Password || edit->echoMode() == QLineEdit::PasswordEchoOnEdit) {
        // A masked edit shows one mask character per character.
        const QChar mask(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit));
        return QFontMetrics(edit->font()).horizontalAdvance(QString(FieldWidths::length(pattern), mask));
    }
    return widths.width(edit->font(), pattern);
}

// The width the edit needs to show the widest of the patterns whole.
int neededWidth(const QLineEdit *edit, const QStringList &patterns, PatternWidths &widths)
{
    int text = 0;
    for (const QString &pattern : patterns)
        text = qMax(text, textWidth(edit, pattern, widths));
    // The text scrolls once it and the cursor after it need more than the area.
    return text + 1 + edit->width() - textArea(edit).width();
}

// The room around a combo's text: the width less its edit field's.
int comboChrome(const QComboBox *combo)
{
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    return combo->width() - field.width();
}

// At least the form's width, at least the width needed.
void fitTo(QWidget *w, int needed)
{
    const QVariant kept = dynamicProperty(w, kFormLimitsProperty);
    const QSize base = kept.isValid() ? kept.toSize() : QSize(w->minimumWidth(), w->maximumWidth());
    const int least = qMax(base.width(), needed);
    const int most = qMax(base.height(), needed);
    if (w->minimumWidth() == least && w->maximumWidth() == most)
        return;
    if (!kept.isValid())
        w->setProperty(kFormLimitsProperty, base);
    if (w->minimumWidth() != least)
        w->setMinimumWidth(least);
    if (w->maximumWidth() != most)
        w->setMaximumWidth(most);
}

void fitField(QWidget *field, const QStringList &patterns, PatternWidths &widths)
{
    if (auto *combo = qobject_cast<QComboBox *>(field)) {
        if (combo->lineEdit())
            fitTo(combo, neededWidth(combo->lineEdit(), patterns, widths) + comboChrome(combo));
    } else if (auto *edit = qobject_cast<QLineEdit *>(field)) {
        fitTo(edit, neededWidth(edit, patterns, widths));
    }
}

// A combo that offers fixed items holds the widest of them.
void fitItems(QComboBox *combo, PatternWidths &widths)
{
    if (combo->isEditable() || combo->count() == 0)
        return;
    PatternWidths::InFont &inFont = widths.in(combo->font());
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i) {
        // A glyph may reach past its advance; the style draws the text up
        // to 1 px inside the field and clips it at the field's edge, and a
        // font a pixel wider must still fit.
        widest = qMax(widest, inFont.itemWidth(combo->itemText(i)) + 2);
    }
    fitTo(combo, widest + comboChrome(combo));
}

} // namespace

namespace FieldWidths {

void declare(QLineEdit *field, const QString &pattern)
{
    addPattern(field, pattern);
}

void declare(QComboBox *field, const QString &pattern)
{
    addPattern(field, pattern);
}

QStringList declared(const QWidget *field)
{
    return dynamicProperty(field, kDeclaredPatternsProperty).toStringList();
}

} // namespace FieldWidths

void fitWindow(QWidget *window)
{
    // Fonts and frames as the style sheet makes them.
    window->ensurePolished();
    PatternWidths widths;
    QList<QWidget *> all = window->findChildren<QWidget *>();
    all.prepend(window);
    QList<QWidget *> windows;
    for (QWidget *w : all) {
        // A dialog not polished yet is fitted once it is (fitDialog).
        QWidget *top = w->window();
        if (top != window && !top->testAttribute(Qt::WA_WState_Polished))
            continue;
        if (w->isWindow())
            windows << w;
        auto *edit = qobject_cast<QLineEdit *>(w);
        auto *combo = edit ? nullptr : qobject_cast<QComboBox *>(w);
        if (!edit && !combo)
            continue;
        const QStringList patterns = FieldWidths::declared(w);
        if (!patterns.isEmpty())
            fitField(w, patterns, widths);
        else if (combo)
            fitItems(combo, widths);
    }
    for (QWidget *top : windows)
        fitPlacedParts(top);
}
