#include "fieldwidths.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QSet>
#include <QVariant>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <QVector>

#include <algorithm>

namespace {

// Declared widest values: window class, then field name, then patterns.
using Fields = QHash<QString, QStringList>;

QHash<QString, Fields> &registry()
{
    static QHash<QString, Fields> declared;
    return declared;
}

QStringList &unmatched()
{
    static QStringList names;
    return names;
}

// The characters of a set such as "0-9A-Z".
QStringList setCharacters(const QString &set)
{
    QStringList list;
    for (int i = 0; i < set.size(); ++i) {
        if (i + 2 < set.size() && set.at(i + 1) == QLatin1Char('-')) {
            for (ushort c = set.at(i).unicode(); c <= set.at(i + 2).unicode(); ++c)
                list << QString(QChar(c));
            i += 2;
        } else {
            list << QString(set.at(i));
        }
    }
    return list;
}

QString widestOf(const QFontMetrics &fm, const QStringList &choices)
{
    QString best;
    for (const QString &c : choices) {
        if (fm.horizontalAdvance(c) > fm.horizontalAdvance(best))
            best = c;
    }
    return best;
}

// The pattern's parts: one entry per character of the value, each either a
// class mark ('#', '%', '~', '@'), a set ("[...]") or a plain character.
QStringList parts(const QString &pattern)
{
    QStringList out;
    for (int i = 0; i < pattern.size(); ++i) {
        const int close = pattern.indexOf(QLatin1Char(']'), i + 2);
        if (pattern.at(i) == QLatin1Char('[') && close > i) {
            out << pattern.mid(i, close - i + 1);
            i = close;
        } else {
            out << QString(pattern.at(i));
        }
    }
    return out;
}

int textWidth(const QLineEdit *edit, const QString &pattern)
{
    const QFontMetrics fm(edit->font());
    if (edit->echoMode() == QLineEdit::Password || edit->echoMode() == QLineEdit::PasswordEchoOnEdit) {
        // A masked edit shows one mask character per character.
        const QChar mask(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit));
        return fm.horizontalAdvance(QString(parts(pattern).size(), mask));
    }
    return FieldWidths::patternWidth(fm, pattern);
}

// The width the edit needs to show the widest of the patterns whole.
int neededWidth(const QLineEdit *edit, const QStringList &patterns)
{
    int text = 0;
    for (const QString &pattern : patterns)
        text = qMax(text, textWidth(edit, pattern));
    // The text scrolls once it and the cursor after it need more than the area.
    return text + 1 + edit->width() - FieldWidths::textArea(edit).width();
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

struct WidthLimits
{
    int minimum;
    int maximum;
};

// The form's own width limits, kept at the first fit.
WidthLimits baseLimits(QWidget *w)
{
    const QVariant minimum = w->property("fitBaseMinimumWidth");
    const QVariant maximum = w->property("fitBaseMaximumWidth");
    if (minimum.isValid() && maximum.isValid())
        return {minimum.toInt(), maximum.toInt()};
    const WidthLimits limits{w->minimumWidth(), w->maximumWidth()};
    w->setProperty("fitBaseMinimumWidth", limits.minimum);
    w->setProperty("fitBaseMaximumWidth", limits.maximum);
    return limits;
}

// At least the form's width, at least the width needed.
void fitTo(QWidget *w, int needed)
{
    const WidthLimits base = baseLimits(w);
    const int least = qMax(base.minimum, needed);
    const int most = qMax(base.maximum, needed);
    if (w->minimumWidth() != least)
        w->setMinimumWidth(least);
    if (w->maximumWidth() != most)
        w->setMaximumWidth(most);
}

void fitField(QWidget *field, const QStringList &patterns)
{
    if (auto *combo = qobject_cast<QComboBox *>(field)) {
        if (combo->lineEdit())
            fitTo(combo, neededWidth(combo->lineEdit(), patterns) + comboChrome(combo));
    } else if (auto *edit = qobject_cast<QLineEdit *>(field)) {
        fitTo(edit, neededWidth(edit, patterns));
    }
}

// A combo that offers fixed items holds the widest of them.
void fitItems(QComboBox *combo)
{
    if (combo->isEditable() || combo->count() == 0)
        return;
    const QFontMetrics fm(combo->font());
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i) {
        // A glyph may reach past its advance; the style draws the text up
        // to 1 px inside the field and clips it at the field's edge, and a
        // font a pixel wider must still fit.
        const QString text = combo->itemText(i);
        widest = qMax(widest, qMax(fm.horizontalAdvance(text), fm.boundingRect(text).right() + 1) + 2);
    }
    fitTo(combo, widest + comboChrome(combo));
}

bool placedByHand(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    return parent && !w->isWindow() && !(parent->layout() && parent->layout()->indexOf(const_cast<QWidget *>(w)) >= 0);
}

int rightmostChild(const QWidget *window)
{
    int right = 0;
    for (const QObject *o : window->children()) {
        const auto *w = qobject_cast<const QWidget *>(o);
        if (w && !w->isWindow() && !w->isHidden())
            right = qMax(right, w->geometry().right() + 1);
    }
    return right;
}

// A dialog whose form places its parts by hand: each layout holder as wide
// as its layout needs, and a dialog of fixed width as wide as its parts
// with the form's margin.
void fitDialog(QWidget *dialog)
{
    if (qobject_cast<QMainWindow *>(dialog))
        return;
    QList<QWidget *> inside = dialog->findChildren<QWidget *>();
    std::reverse(inside.begin(), inside.end());   // inner holders first
    for (QWidget *holder : inside) {
        if (!holder->layout() || !placedByHand(holder) || holder->window() != dialog)
            continue;
        holder->layout()->activate();
        const int needed = holder->layout()->totalMinimumSize().width();
        const QVariant kept = holder->property("fitBaseWidth");
        const int base = kept.isValid() ? kept.toInt() : holder->width();
        holder->setProperty("fitBaseWidth", base);
        const int width = qMax(base, needed);
        if (holder->width() != width)
            holder->resize(width, holder->height());
    }
    if (dialog->layout() || dialog->minimumWidth() != dialog->maximumWidth())
        return;
    const QVariant kept = dialog->property("fitBaseMargin");
    const int margin = kept.isValid() ? kept.toInt() : qMax(0, dialog->width() - rightmostChild(dialog));
    dialog->setProperty("fitBaseMargin", margin);
    const QVariant keptWidth = dialog->property("fitBaseWidth");
    const int base = keptWidth.isValid() ? keptWidth.toInt() : dialog->width();
    dialog->setProperty("fitBaseWidth", base);
    const int width = qMax(base, rightmostChild(dialog) + margin);
    if (dialog->width() != width)
        dialog->setFixedWidth(width);
}

} // namespace

namespace FieldWidths {

Declare::Declare(const char *windowClass, std::initializer_list<Widest> fields)
{
    Fields &declared = registry()[QString::fromLatin1(windowClass)];
    for (const Widest &widest : fields)
        declared[QString::fromLatin1(widest.field)] << widest.pattern;
}

QString anyOf(const QString &set, int count)
{
    QString pattern;
    for (int i = 0; i < count; ++i)
        pattern += QLatin1Char('[') + set + QLatin1Char(']');
    return pattern;
}

QString deviceText(int count)
{
    return anyOf(QStringLiteral("A-Z0-9"), count);
}

QString nameText(int count)
{
    return anyOf(QStringLiteral(" -~"), count);
}

QString freeText(int count)
{
    return QString(count, QLatin1Char('@'));
}

QString hexBytes(int count)
{
    QStringList bytes;
    for (int i = 0; i < count; ++i)
        bytes << QStringLiteral("%%");
    return bytes.join(QLatin1Char(' '));
}

QString timeStamp()
{
    return QStringLiteral("####-##-## ##:##:## ~");
}

QString widestText(const QFontMetrics &fm, const QString &pattern)
{
    const QString digit = widestOf(fm, setCharacters(QStringLiteral("0-9")));
    const QString hex = widestOf(fm, setCharacters(QStringLiteral("0-9A-F")));
    const QString weekday = widestOf(fm, {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                          QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                                          QStringLiteral("Sun")});
    QString out;
    for (const QString &part : parts(pattern)) {
        if (part.size() > 1) {
            out += widestOf(fm, setCharacters(part.mid(1, part.size() - 2)));
            continue;
        }
        switch (part.at(0).unicode()) {
        case '#': out += digit; break;
        case '%': out += hex; break;
        case '~': out += weekday; break;
        case '@': break;
        default: out += part;
        }
    }
    return out;
}

int patternWidth(const QFontMetrics &fm, const QString &pattern)
{
    return fm.horizontalAdvance(widestText(fm, pattern))
        + int(parts(pattern).count(QStringLiteral("@"))) * fm.averageCharWidth();
}

QStringList declared(const QString &windowClass, const QString &field)
{
    return registry().value(windowClass).value(field);
}

QStringList declaredFields()
{
    QStringList out;
    const QHash<QString, Fields> &all = registry();
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        for (auto f = it.value().cbegin(); f != it.value().cend(); ++f)
            out << it.key() + QLatin1Char('/') + f.key();
    }
    out.sort();
    return out;
}

QStringList unmatchedNames()
{
    return unmatched();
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

void fitWindow(QWidget *window)
{
    // Fonts and frames as the style sheet makes them.
    window->ensurePolished();
    QList<QWidget *> all = window->findChildren<QWidget *>();
    all.prepend(window);
    QSet<QString> matched;
    QList<QWidget *> windows;
    for (QWidget *w : all) {
        QWidget *top = w->window();
        if (w == top)
            windows << w;
        const QString owner = QString::fromLatin1(top->metaObject()->className());
        const QStringList patterns = FieldWidths::declared(owner, w->objectName());
        if (!patterns.isEmpty()) {
            matched.insert(owner + QLatin1Char('/') + w->objectName());
            fitField(w, patterns);
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            fitItems(combo);
        }
    }
    // A declared name that no widget of its window has is a fault.
    for (QWidget *top : windows) {
        const QString owner = QString::fromLatin1(top->metaObject()->className());
        const Fields fields = registry().value(owner);
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            const QString name = owner + QLatin1Char('/') + it.key();
            if (!matched.contains(name) && !unmatched().contains(name)) {
                unmatched() << name;
                qWarning("fitWindow: no field %s", qPrintable(name));
            }
        }
    }
    for (QWidget *top : windows)
        fitDialog(top);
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
