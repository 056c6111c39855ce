#pragma once

#include <string>
#include <string_view>

#include "rtl/variant.h"

namespace orcev {

class TWinControl;
class TForm;

// Shows the text as an error message through the UI driver; then, with
// abort true, throws the silent abort (EAbort), which ends the running
// action with nothing more shown. With abort false it only shows.
void MensErro(const std::string& text, bool abort = true);

// The check of every server result. An error Variant is reported as
// MensErro reports (its message, as the server wrote it) and, with abort
// true, abandons the action; a result that is no data packet (the server
// answered something else) is reported the same way. Otherwise answers the
// result, the data packet, ready for TClientDataSet::SetData. With abort
// false a failed check answers Null. The help context is not used.
Variant CheckResultServ(const Variant& result, bool abort = true, int help = 0);
// The same, handing the packet over through `data`; answers whether the
// check passed.
bool CheckResultServ(const Variant& result, bool abort, int help, Variant& data);

// Switches every control inside `control`, at any depth, on or off (the
// control itself keeps its state). Switching on gives each control back the
// state it had when the container was switched off: one that was off then
// (a display-only edit) stays off. A container that was not switched off
// is left as it is.
void SetChildEnabled(TWinControl* control, bool on);

// The busy animation over `form` (null: the host's main window): kind 6
// with a text, any other kind (1) without. DeactiveShowAvi hides it; hiding
// when none shows is harmless.
void ActiveShowAvi(TForm* form, int kind, const std::string& text = {});
void DeactiveShowAvi();

}  // namespace orcev
