#pragma once

#include <QFont>
#include <QHash>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

// Text patterns for the widest value of a field: '#' stands for the widest
// decimal digit, '%' for the widest hex digit, '~' for the widest weekday
// abbreviation of the C locale, '@' for one character of free text (counted
// at the font's average character width), "[...]" for the widest character
// of a set (ranges such as a-z allowed; a '-' first or last stands for
// itself); other characters stand for themselves.
namespace FieldWidths {

// A pattern for count characters, each any of the set (as inside "[...]").
QString anyOf(const QString &set, int count);
// Names, versions and serial numbers that a device reports.
QString deviceText(int count);
// Names the operator gives and the device keeps (any printable ASCII).
QString nameText(int count);
// Free text of count characters.
QString freeText(int count);
// Bytes as two hex digits each, separated by blanks.
QString hexBytes(int count);
// A time stamp as "yyyy-MM-dd hh:mm:ss ddd".
QString timeStamp();

// How many characters a value of the pattern has.
int length(const QString &pattern);

} // namespace FieldWidths

// The widths of patterns and of item texts in each font they are asked for,
// each font's measured once for as long as the object lives: one fit of a
// window, whose fields share a few fonts and many patterns and items.
// Fonts are told apart by their own equality (every attribute that decides
// an advance); a window's fonts all belong to its one screen.
class PatternWidths
{
public:
    // One font's widths, each worked out on first use.
    class InFont
    {
    public:
        explicit InFont(const QFont &font);

        // The width the pattern's widest value takes.
        int width(const QString &pattern);

        // The room an item text takes: its advance, or as far as a glyph
        // reaches past it.
        int itemWidth(const QString &text);

    private:
        QString widestText(const QStringList &patternParts);
        const QString &ofSet(const QString &set);
        const QString &weekday();
        int advance(QChar c);
        QString widestCharacter(const QString &set);

        const QFontMetrics fm;
        std::array<int, 256> latin1;
        QHash<ushort, int> others;
        QHash<QString, QString> sets;
        QHash<QString, int> items;
        QHash<QString, int> patterns;
        QString weekdayText;
        bool weekdayKnown = false;
    };

    PatternWidths();
    ~PatternWidths();
    PatternWidths(const PatternWidths &) = delete;
    PatternWidths &operator=(const PatternWidths &) = delete;

    InFont &in(const QFont &font);

    int width(const QFont &font, const QString &pattern) { return in(font).width(pattern); }

private:
    QHash<QFont, std::shared_ptr<InFont>> fonts;
};
