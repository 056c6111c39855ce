/*
 * Passes the save dialog and the report preview to the application's driver; what comes back from
 * the dialog is checked and completed before it replaces the proposed name.
 */
#include "forms/dialogs.h"

#include "forms/application.h"
#include "forms/uidriver.h"

namespace orcev {

bool TSaveDialog::Execute() {
    TUIDriver* driver = Application->Driver();
    if (!driver)
        return false;
    std::string chosen = driver->ExecuteSaveDialog(*this);
    if (chosen.empty())
        return false;
    const size_t slash = chosen.rfind('/');
    const std::string_view name = slash == std::string::npos
                                      ? std::string_view(chosen)
                                      : std::string_view(chosen).substr(slash + 1);
    // The dot is looked for after the last slash only: with "csv", /a.b/list becomes
    // /a.b/list.csv.
    if (!defaultExt_.empty() && name.find('.') == std::string_view::npos)
        chosen += "." + defaultExt_;
    fileName_ = std::move(chosen);
    return true;
}

}  // namespace orcev

namespace orcev {

void PreviewReport(const TReport& report) {
    if (TUIDriver* driver = Application->Driver())
        driver->PreviewReport(report);
}

}  // namespace orcev
