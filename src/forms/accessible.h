#pragma once

// What a screen reader calls each control. The presentation hands these
// names to its accessibility layer; the model decides them, so that both
// drivers agree and the rules are tested without a display.

#include <string>

namespace orcev {

class TControl;
class TLabel;

// The label that names `control`: the label whose FocusControl it is, or,
// for an edit that no label names, the nearest label on its left in the same parent
// at the same height (the label's middle within the control's top and
// bottom) that names no other control, with no other control between the
// two. Null when there is none.
TLabel* LabelFor(const TControl* control);

// The accessible name of a control:
//   a label                 its caption
//   a button, radio, check  its caption without access-key marks, else its hint
//   a data grid             its columns' titles, in order, joined by ", "
//   any other control       the caption of LabelFor, else its hint
// A hint counts up to its "|" (the short hint). "" when nothing names it.
std::string AccessibleName(const TControl* control);

// Whether the control's caption is its own accessible name (a button, radio
// or check box); a label's caption names others too (see LabelFor).
bool NamedByCaption(const TControl* control);

}  // namespace orcev
