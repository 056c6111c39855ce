#include "framework/services.h"

#include "forms/application.h"
#include "forms/controls.h"
#include "rtl/exceptions.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace orcev {

void MensErro(const std::string& text, bool abort) {
    Application->MessageBox(text, Application->Title(), TMsgDlgType::mtError, mbOK);
    if (abort)
        throw EAbort();
}

bool CheckResultServ(const Variant& result, bool abort, int help, Variant& data) {
    (void)help;
    if (result.IsError()) {
        MensErro(result.ErrorMessage(), abort);
        data = Variant();
        return false;
    }
    if (!result.IsPacket() || !result.AsPacket()) {
        MensErro("O servidor de aplicação respondeu sem os dados esperados (" +
                     std::string(VarTypeName(result.Type())) + ").",
                 abort);
        data = Variant();
        return false;
    }
    data = result;
    return true;
}

Variant CheckResultServ(const Variant& result, bool abort, int help) {
    Variant data;
    CheckResultServ(result, abort, help, data);
    return data;
}

namespace {

void Descendants(const TWinControl* parent, std::vector<TControl*>& out) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        out.push_back(c);
        if (auto* w = dynamic_cast<TWinControl*>(c))
            Descendants(w, out);
    }
}

// The controls that each container had on when it was last switched off.
std::unordered_map<const TWinControl*, std::vector<const TControl*>>& SwitchedOff() {
    static std::unordered_map<const TWinControl*, std::vector<const TControl*>> off;
    return off;
}

}  // namespace

void SetChildEnabled(TWinControl* control, bool on) {
    if (!control)
        return;
    std::vector<TControl*> inside;
    Descendants(control, inside);
    auto& off = SwitchedOff();
    auto it = off.find(control);
    auto recorded = [&](const TControl* c) {
        return std::find(it->second.begin(), it->second.end(), c) != it->second.end();
    };
    if (!on) {
        // Switched off again before it came on: what was on the first time
        // is what comes back. A record of a container that went (none of
        // its controls is still inside) is no longer this one's.
        if (it == off.end() || std::none_of(inside.begin(), inside.end(), recorded)) {
            std::vector<const TControl*> enabled;
            for (TControl* c : inside)
                if (c->Enabled())
                    enabled.push_back(c);
            off[control] = std::move(enabled);
        }
        for (TControl* c : inside) c->SetEnabled(false);
        return;
    }
    // Each control gets back the state it had when the container was
    // switched off: a display-only control stays display only. A container
    // that was not switched off is left as it is (the labour list's every
    // change of state switches the branch panel on).
    if (it == off.end())
        return;
    for (TControl* c : inside)
        if (recorded(c))
            c->SetEnabled(true);
    off.erase(it);
}

void ActiveShowAvi(TForm* form, int kind, const std::string& text) {
    Application->ShowBusy(form, kind == 6 ? TBusyKind::bkCaptioned : TBusyKind::bkPlain, text);
}

void DeactiveShowAvi() {
    Application->HideBusy();
}

}  // namespace orcev
