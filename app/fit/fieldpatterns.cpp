#include "app/fit/fieldpatterns.h"

namespace {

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

} // namespace

namespace FieldWidths {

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

int length(const QString &pattern)
{
    return int(parts(pattern).size());
}

} // namespace FieldWidths

// Measuring a whole set for every character of every pattern is what
// fitting a window would spend its time on: each character is measured
// once, whichever sets it is in, and each set's widest once.
PatternWidths::InFont::InFont(const QFont &font) : fm(font)
{
    latin1.fill(-1);
}

int PatternWidths::InFont::width(const QString &pattern)
{
    auto it = patterns.find(pattern);
    if (it == patterns.end()) {
        const QStringList patternParts = parts(pattern);
        const int width = fm.horizontalAdvance(widestText(patternParts))
            + int(patternParts.count(QStringLiteral("@"))) * fm.averageCharWidth();
        it = patterns.insert(pattern, width);
    }
    return it.value();
}

int PatternWidths::InFont::itemWidth(const QString &text)
{
    auto it = items.find(text);
    if (it == items.end())
        it = items.insert(text, qMax(fm.horizontalAdvance(text), fm.boundingRect(text).right() + 1));
    return it.value();
}

// The pattern's parts as text, '@' left out.
QString PatternWidths::InFont::widestText(const QStringList &patternParts)
{
    QString out;
    for (const QString &part : patternParts) {
        if (part.size() > 1) {
            out += ofSet(part.mid(1, part.size() - 2));
            continue;
        }
        switch (part.at(0).unicode()) {
        case '#': out += ofSet(QStringLiteral("0-9")); break;
        case '%': out += ofSet(QStringLiteral("0-9A-F")); break;
        case '~': out += weekday(); break;
        case '@': break;
        default: out += part;
        }
    }
    return out;
}

// The widest character of a set such as "0-9A-Z".
const QString &PatternWidths::InFont::ofSet(const QString &set)
{
    auto it = sets.find(set);
    if (it == sets.end())
        it = sets.insert(set, widestCharacter(set));
    return it.value();
}

const QString &PatternWidths::InFont::weekday()
{
    if (!weekdayKnown) {
        weekdayText = widestOf(fm, {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                    QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                                    QStringLiteral("Sun")});
        weekdayKnown = true;
    }
    return weekdayText;
}

// One character measured as a text of its own.
int PatternWidths::InFont::advance(QChar c)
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

// The first of the set's characters that take the most room. Ranges such
// as a-z allowed; a '-' first or last stands for itself. Characters that
// measure alike alone may not run alike (fractional advances): a tie is
// decided by a run of each.
QString PatternWidths::InFont::widestCharacter(const QString &set)
{
    QString tied;
    int bestWidth = 0;
    auto consider = [&](QChar c) {
        const int width = advance(c);
        if (width > bestWidth) {
            tied = c;
            bestWidth = width;
        } else if (width == bestWidth && width > 0 && !tied.contains(c)) {
            tied += c;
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
    if (tied.size() <= 1)
        return tied;
    const int run = 32;
    QChar best = tied.at(0);
    int bestRun = fm.horizontalAdvance(QString(run, best));
    for (int i = 1; i < tied.size(); ++i) {
        const int width = fm.horizontalAdvance(QString(run, tied.at(i)));
        if (width > bestRun) {
            best = tied.at(i);
            bestRun = width;
        }
    }
    return QString(best);
}

PatternWidths::PatternWidths() = default;

PatternWidths::~PatternWidths() = default;

PatternWidths::InFont &PatternWidths::in(const QFont &font)
{
    auto it = fonts.find(font);
    if (it == fonts.end())
        it = fonts.insert(font, std::make_shared<InFont>(font));
    return *it.value();
}
