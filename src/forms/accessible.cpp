/*
 * Works out the name a screen reader speaks for a control, from captions, grid titles, labels and
 * hints. AccessibleName picks the source by the control's type and turns to LabelFor when the
 * control does not name itself. LabelFor prefers an explicit FocusControl link anywhere in the
 * form and falls back on geometry among siblings. Nothing is cached, so a name follows the
 * controls as they are at the call.
 */
#include "forms/accessible.h"

#include "forms/controls.h"
#include "forms/dbgrids.h"
#include "forms/forms.h"
#include "forms/stdctrls.h"

namespace orcev {

namespace {

std::string ShortHint(const std::string& hint) {
    // Without a "|", find gives npos and the whole hint is kept.
    return hint.substr(0, hint.find('|'));
}

// "Fi&ltrar" reads "Filtrar"; "&&" is a plain "&".
std::string WithoutAccessKeys(const std::string& caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        // The character after an "&" is copied unseen, which is how "&&" leaves one. An "&" at the
        // very end has nothing to mark and stays.
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        out += caption[i];
    }
    return out;
}

// Visits every label of the form that holds `from`.
template <class F>
void ForEachLabel(const TWinControl* root, F&& f) {
    // Goes depth first through nested containers, in the order of Controls.
    for (int i = 0; i < root->ControlCount(); ++i) {
        TControl* c = root->Controls(i);
        if (auto* l = dynamic_cast<TLabel*>(c)) {
            f(l);
        } else if (auto* w = dynamic_cast<TWinControl*>(c)) {
            ForEachLabel(w, f);
        }
    }
}

}  // namespace

TLabel* LabelFor(const TControl* control) {
    if (!control || dynamic_cast<const TLabel*>(control))
        return nullptr;
    const TWinControl* root = control->ParentForm();
    if (!root)
        root = control->Parent();
    if (!root)
        return nullptr;
    TLabel* named = nullptr;
    ForEachLabel(root, [&](TLabel* l) {
        // The walk cannot stop early, so the test on named keeps the first match.
        if (!named && l->FocusControl() == control)
            named = l;
    });
    if (named)
        return named;
    // By place, a label names only an edit: not a container or a button.
    const TWinControl* parent = control->Parent();
    if (!parent || !dynamic_cast<const TCustomEdit*>(control))
        return nullptr;
    // The bottom edge is outside: top 10 and height 20 cover 10 to 29.
    auto atHeight = [](const TControl* c, int y) {
        return y >= c->Top() && y < c->Top() + c->Height();
    };
    TLabel* nearest = nullptr;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        auto* l = dynamic_cast<TLabel*>(parent->Controls(i));
        if (!l || l->FocusControl() || l->Caption().empty())
            continue;
        int middle = l->Top() + l->Height() / 2;
        int right = l->Left() + l->Width();
        // The label may overlap the control by up to 2: for a control at 100 its right edge may
        // reach 102.
        if (!atHeight(control, middle) || right > control->Left() + 2)
            continue;
        // Of several candidates the one ending furthest right wins; on a tie, the first found.
        if (nearest && right <= nearest->Left() + nearest->Width())
            continue;
        // The label belongs to the first control on its right: none between.
        bool between = false;
        // With a label ending at 60 and edits at 64 and 200 on one line, the edit at 64 stands
        // between the label and the one at 200, which therefore gets no name from it. Hidden
        // controls and other labels do not block.
        for (int j = 0; j < parent->ControlCount() && !between; ++j) {
            const TControl* o = parent->Controls(j);
            between = o != control && o != l && !dynamic_cast<const TLabel*>(o) && o->Visible() &&
                      atHeight(o, middle) && o->Left() >= right - 2 && o->Left() < control->Left();
        }
        if (!between)
            nearest = l;
    }
    return nearest;
}

std::string AccessibleName(const TControl* control) {
    if (!control)
        return "";
    if (dynamic_cast<const TLabel*>(control))
        return WithoutAccessKeys(control->Caption());
    if (auto* grid = dynamic_cast<const TDBGrid*>(control)) {
        std::string titles;
        for (int i = 0; i < grid->ColumnCount(); ++i) {
            // Hidden columns are skipped, so the name matches what is on screen.
            if (!grid->Columns(i)->Visible())
                continue;
            if (!titles.empty())
                titles += ", ";
            titles += grid->Columns(i)->Title();
        }
        return titles;
    }
    // These return before LabelFor is asked, so a check box without a caption takes its hint,
    // never a neighbouring label.
    if (NamedByCaption(control)) {
        std::string caption = WithoutAccessKeys(control->Caption());
        return caption.empty() ? ShortHint(control->Hint()) : caption;
    }
    if (TLabel* l = LabelFor(control))
        return WithoutAccessKeys(l->Caption());
    return ShortHint(control->Hint());
}

bool NamedByCaption(const TControl* control) {
    return dynamic_cast<const TButton*>(control) || dynamic_cast<const TSpeedButton*>(control) ||
           dynamic_cast<const TRadioButton*>(control) || dynamic_cast<const TCheckBox*>(control);
}

}  // namespace orcev
