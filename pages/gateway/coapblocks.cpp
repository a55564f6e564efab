/*
 * Packs text fields and an index into register lists for one write, and cuts a text field back out
 * of a block that was read.
 */
#include "pages/gateway/coapblocks.h"

#include "app/registers/regcodec.h"

namespace CoapBlocks {

QVector<quint16> textAndIndex(const QString &text, int textRegisters, quint16 index)
{
    QVector<quint16> values = textToRegisters(text, textRegisters);
    // Forces the exact field width, so the index lands at offset textRegisters even after a short
    // or empty text.
    values.resize(textRegisters);
    values << index;
    return values;
}

QVector<quint16> twoTexts(const QString &first, int firstRegisters, const QString &second,
                          int secondRegisters)
{
    QVector<quint16> values = textToRegisters(first, firstRegisters);
    values.resize(firstRegisters);
    QVector<quint16> tail = textToRegisters(second, secondRegisters);
    tail.resize(secondRegisters);
    return values << tail;
}

QString textAt(const QVector<quint16> &values, int first, int count)
{
    return registersToText(values.mid(first, count));
}

} // namespace CoapBlocks
