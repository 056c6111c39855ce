/*
 * Lets a driver without widgets to update inherit an empty handler.
 */
#include "forms/uidriver.h"

namespace orcev {

void TUIDriver::Changed(TComponent*, TChange) {}

}  // namespace orcev
