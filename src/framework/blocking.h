#pragma once

#include <functional>

namespace orcev {

// Runs blocking work (a remote call, a query) through the UI driver, which
// keeps the windows painting while it runs and rethrows what it threw; with
// no driver installed the work runs inline. `work` must not touch the forms
// model.
void RunBlocking(const std::function<void()>& work);

}  // namespace orcev
