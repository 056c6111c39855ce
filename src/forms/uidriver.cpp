/*
 * Gives empty bodies to two notifications a driver need not override.
 */
#include "forms/uidriver.h"

namespace orcev {

void TUIDriver::Changed(TComponent*, TChange) {}
void TUIDriver::Wake() {}

}  // namespace orcev
