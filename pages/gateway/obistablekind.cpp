/*
 * Describes the OBIS list to the shared entry table code: its register layout, decoding,
 * comparison and messages.
 */
#include "pages/gateway/obistablekind.h"

#include "pages/gateway/obiscodec.h"

namespace EntryTable {

Kind<ObisRow> obisKind()
{
    const int blockEntries = 2;
    Kind<ObisRow> kind;
    // 20 entries in pairs make 10 blocks of 44 registers, so the second starts at 7044.
    kind.layout = {ObisCodec::kFirstRegister, ObisCodec::kEntryRegisters, blockEntries,
                   ObisCodec::kEntryCount / blockEntries};
    kind.indexColumn = 0;
    kind.text = &ObisRow::code;
    kind.decode = ObisCodec::decodeEntry;
    kind.empty = freeKeepingNumber<ObisRow, int, &ObisRow::id>;
    // A new reading alone does not count as a change.
    kind.same = [](const ObisRow &a, const ObisRow &b) { return a.code == b.code; };
    kind.changedMessage = QStringLiteral("The OBIS entry has changed, please check it and try again.");
    kind.readFirstMessage = QStringLiteral("Please reload the OBIS list first.");
    return kind;
}

} // namespace EntryTable
