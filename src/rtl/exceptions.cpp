#include "rtl/exceptions.h"

namespace orcev {

void Abort() {
    throw EAbort();
}

}  // namespace orcev
