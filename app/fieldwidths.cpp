#include "fieldwidths.h"

#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QVariant>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <QVector>

#include <algorithm>
#include <array>
#include <memory>

namespace {

// The dynamic property that holds a field's declared patterns.
const char kWidestProperty[] = "fieldWidestValues";

// The widest of the choices: the first of those that take the most room.
QString widestOf(const QFontMetrics &fm, const QStringList &choices)
{
    QString best;
    int bestWidth = 0;
    for (const QString &c : choices) {
        const int width = fm.horizontalAdvance(c);
        if (width > bestWidth) {
            best = c;
            bestWidth = width;
        }
    }
    return best;
}

// Whatever decides the advances of a font's characters.
QString fontKey(const QFont &font)
{
    return font.key() + QLatin1Char('/') + QString::number(font.stretch()) + QLatin1Char('/')
        + QString::number(font.letterSpacingType()) + QLatin1Char(':') + QString::number(font.letterSpacing())
        + QLatin1Char('/') + QString::number(font.wordSpacing()) + QLatin1Char('/')
        + QString::number(font.capitalization()) + QLatin1Char('/') + QString::number(font.styleStrategy())
        + QLatin1Char('/') + QString::number(font.hintingPreference()) + QLatin1Char('/')
        + QString::number(QFontInfo(font).pixelSize());
}

// The widest choice of each set of one font, worked out on first use:
// measuring a whole set for every character of every pattern is what
// fitting a window would spend its time on. Each character is measured
// once, whichever sets it is in.
class WidestCache
{
public:
    explicit WidestCache(const QFont &font) : fm(font) { latin1.fill(-1); }

    // The widest character of a set such as "0-9A-Z": the first of those
    // that take the most room.
    const QString &ofSet(const QString &set)
    {
        auto it = sets.find(set);
        if (it == sets.end())
            it = sets.insert(set, widestCharacter(set));
        return it.value();
    }

    const QString &weekday()
    {
        if (!weekdayKnown) {
            weekdayText = widestOf(fm, {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                        QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                                        QStringLiteral("Sun")});
            weekdayKnown = true;
        }
        return weekdayText;
    }

    // The room an item text takes: its advance, or as far as a glyph
    // reaches past it. Combos share many items (IDs, channels, rates).
    int itemWidth(const QString &text)
    {
        auto it = items.find(text);
        if (it == items.end())
            it = items.insert(text, qMax(fm.horizontalAdvance(text), fm.boundingRect(text).right() + 1));
        return it.value();
    }

    // The width of a pattern's text; many fields share their patterns.
    int patternWidth(const QString &pattern);

    const QFontMetrics fm;

private:
    // One character measured as a text of its own.
    int advance(QChar c)
    {
        const ushort code = c.unicode();
        if (code < latin1.size()) {
            int &width = latin1[code];
            if (width < 0)
                width = fm.horizontalAdvance(QString(c));
            return width;
        }
        auto it = others.find(code);
        if (it == others.end())
            it = others.insert(code, fm.horizontalAdvance(QString(c)));
        return it.value();
    }

    // Ranges such as a-z allowed; a '-' first or last stands for itself.
    QString widestCharacter(const QString &set)
    {
        QChar best;
        int bestWidth = 0;
        auto consider = [&](QChar c) {
            const int width = advance(c);
            if (width > bestWidth) {
                best = c;
                bestWidth = width;
            }
        };
        for (int i = 0; i < set.size(); ++i) {
            if (i + 2 < set.size() && set.at(i + 1) == QLatin1Char('-')) {
                for (int c = set.at(i).unicode(); c <= set.at(i + 2).unicode(); ++c)
                    consider(QChar(c));
                i += 2;
            } else {
                consider(set.at(i));
            }
        }
        return bestWidth > 0 ? QString(best) : QString();
    }

    std::array<int, 256> latin1;
    QHash<ushort, int> others;
    QHash<QString, QString> sets;
    QHash<QString, int> items;
    QHash<QString, int> patterns;
    QString weekdayText;
    bool weekdayKnown = false;
};

// While a window is fitted, the font of the field before: most fields share
// it, and working out a font's key costs more than measuring a field.
struct LastFont
{
    bool on = false;
    QFont font;
    WidestCache *cache = nullptr;
};
LastFont g_lastFont;

WidestCache &widestCache(const QFont &font)
{
    if (g_lastFont.on && g_lastFont.cache && font == g_lastFont.font)
        return *g_lastFont.cache;
    static QHash<QString, std::shared_ptr<WidestCache>> fonts;
    const QString key = fontKey(font);
    auto it = fonts.find(key);
    if (it == fonts.end())
        it = fonts.insert(key, std::make_shared<WidestCache>(font));
    if (g_lastFont.on) {
        g_lastFont.font = font;
        g_lastFont.cache = it.value().get();
    }
    return *it.value();
}

// Turns the last-font shortcut on for one fit (screens, and with them
// resolved font sizes, do not change in between).
class LastFontScope
{
public:
    LastFontScope() { g_lastFont.on = true; }
    ~LastFontScope() { g_lastFont = LastFont(); }
};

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

// The pattern's parts as text in the cache's font, '@' left out.
QString widestTextOf(WidestCache &widest, const QStringList &patternParts)
{
    QString out;
    for (const QString &part : patternParts) {
        if (part.size() > 1) {
            out += widest.ofSet(part.mid(1, part.size() - 2));
            continue;
        }
        switch (part.at(0).unicode()) {
        case '#': out += widest.ofSet(QStringLiteral("0-9")); break;
        case '%': out += widest.ofSet(QStringLiteral("0-9A-F")); break;
        case '~': out += widest.weekday(); break;
        case '@': break;
        default: out += part;
        }
    }
    return out;
}

int WidestCache::patternWidth(const QString &pattern)
{
    auto it = patterns.find(pattern);
    if (it == patterns.end()) {
        const QStringList patternParts = parts(pattern);
        const int width = fm.horizontalAdvance(widestTextOf(*this, patternParts))
            + int(patternParts.count(QStringLiteral("@"))) * fm.averageCharWidth();
        it = patterns.insert(pattern, width);
    }
    return it.value();
}

int textWidth(const QLineEdit *edit, const QString &pattern)
{
    if (edit->echoMode() == QLineEdit::Password || edit->echoMode() == QLineEdit::PasswordEchoOnEdit) {
        // A masked edit shows one mask character per character.
        const QChar mask(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit));
        return QFontMetrics(edit->font()).horizontalAdvance(QString(parts(pattern).size(), mask));
    }
    return FieldWidths::patternWidth(edit->font(), pattern);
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

// A dynamic property of the object, or none. Most widgets have no dynamic
// property at all, and a look-up by name goes through all the properties
// of their classes first.
QVariant dynamicProperty(const QObject *o, const char *name)
{
    if (o->dynamicPropertyNames().isEmpty())
        return QVariant();
    return o->property(name);
}

// The form's own width limits (least as width, most as height), kept
// when a fit first changes them: until then the widget's own are.
const char kBaseLimitsProperty[] = "fitBaseWidthLimits";

// At least the form's width, at least the width needed.
void fitTo(QWidget *w, int needed)
{
    const QVariant kept = dynamicProperty(w, kBaseLimitsProperty);
    const QSize base = kept.isValid() ? kept.toSize() : QSize(w->minimumWidth(), w->maximumWidth());
    const int least = qMax(base.width(), needed);
    const int most = qMax(base.height(), needed);
    if (w->minimumWidth() == least && w->maximumWidth() == most)
        return;
    if (!kept.isValid())
        w->setProperty(kBaseLimitsProperty, base);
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
    WidestCache &cache = widestCache(combo->font());
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i) {
        // A glyph may reach past its advance; the style draws the text up
        // to 1 px inside the field and clips it at the field's edge, and a
        // font a pixel wider must still fit.
        widest = qMax(widest, cache.itemWidth(combo->itemText(i)) + 2);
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

namespace {

void addPattern(QWidget *field, const QString &pattern)
{
    QStringList patterns = dynamicProperty(field, kWidestProperty).toStringList();
    patterns << pattern;
    field->setProperty(kWidestProperty, patterns);
}

} // namespace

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
    return dynamicProperty(field, kWidestProperty).toStringList();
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

QString widestText(const QFont &font, const QString &pattern)
{
    return widestTextOf(widestCache(font), parts(pattern));
}

int patternWidth(const QFont &font, const QString &pattern)
{
    return widestCache(font).patternWidth(pattern);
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
    // A dialog made while its window is still being built is fitted with it.
    if (window->isWindow() && window->parentWidget()
        && !window->parentWidget()->window()->testAttribute(Qt::WA_WState_Polished))
        return;
    // Fonts and frames as the style sheet makes them.
    window->ensurePolished();
    const LastFontScope lastFont;
    QList<QWidget *> all = window->findChildren<QWidget *>();
    all.prepend(window);
    QList<QWidget *> windows;
    for (QWidget *w : all) {
        // A dialog not polished yet is fitted once it is (polishOnFirstShow).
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
            fitField(w, patterns);
        else if (combo)
            fitItems(combo);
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
