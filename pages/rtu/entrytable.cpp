/*
 * Message box and refusal check shared by the entry tables.
 */
#include "entrytable.h"

#include "registers.h"

#include <QMessageBox>

namespace EntryTable {

void showBox(const QString &title, const QString &text)
{
    QMessageBox::information(nullptr, title, text);
}

bool stillAsShown(bool shownInUse, bool unchanged, const QString &message)
{
    // An unchanged row that was shown free is refused too.
    if (shownInUse && unchanged)
        return true;
    showError(message);
    return false;
}

} // namespace EntryTable
