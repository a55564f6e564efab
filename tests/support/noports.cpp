/*
 * Supplies an empty port list, whatever the machine has.
 */
#include "tests/support/noports.h"

QStringList noPorts()
{
    return {};
}
