#include "noports.h"

QStringList noPorts()
{
    return {};
}
