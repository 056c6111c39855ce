#include "framework/services.h"

#include "forms/application.h"
#include "forms/controls.h"
#include "rtl/exceptions.h"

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

void SetChildEnabled(TWinControl* control, bool on) {
    if (control)
        SetChildrenEnabled(control, on);
}

void ActiveShowAvi(TForm* form, int kind, const std::string& text) {
    Application->ShowBusy(form, kind == 6 ? TBusyKind::bkCaptioned : TBusyKind::bkPlain, text);
}

void DeactiveShowAvi() {
    Application->HideBusy();
}

}  // namespace orcev
