/*
 * Hands the work straight to the global Application, which must exist by then.
 */
#include "framework/blocking.h"

#include "forms/application.h"

namespace orcev {

void RunBlocking(const std::function<void()>& work) {
    Application->RunBlocking(work);
}

}  // namespace orcev
