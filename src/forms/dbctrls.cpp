/*
 * Connects a text label and a row of navigation buttons to a data source. Each control owns a
 * TControlLink whose handlers capture the control, so the link is dropped before the rest of the
 * control goes. Data flows to the label as notifications that make Refresh read the field again.
 * The navigator stores no button states: notifications only tell the driver that its items
 * changed, and ButtonEnabled works them out when asked. Clicks go the other way, through BtnClick
 * to the data set.
 */
#include "forms/dbctrls.h"

#include "forms/controllink_p.h"
#include "forms/forms.h"

namespace orcev {

// ---- TDBText -----------------------------------------------------------------

TDBText::TDBText(TComponent* owner) : TControl(owner), link_(std::make_unique<TControlLink>()) {
    // Scrolling needs no handler here: without one, the link treats a scroll as a DataSetChanged,
    // which refreshes.
    auto refresh = [this] { Refresh(); };
    link_->OnActiveChanged = refresh;
    link_->OnDataSetChanged = refresh;
    link_->OnLayoutChanged = refresh;
    link_->OnRecordChanged = [this](TField*) { Refresh(); };
    SetBounds(0, 0, 65, 17);
}

TDBText::~TDBText() {
    BeginDestroy();
    link_.reset();
}

TDataSource* TDBText::DataSource() const {
    return link_->DataSource();
}

void TDBText::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);
    Refresh();
}

void TDBText::SetDataField(std::string name) {
    dataField_ = std::move(name);
    Refresh();
}

TField* TDBText::Field() const {
    // Looked up by name on each call, so no field pointer has to be kept valid when the data set
    // or its fields change.
    return link_->FindField(dataField_);
}

void TDBText::SetAlignment(TAlignment a) {
    SetProperty(alignment_, a, TChange::Style);
}

void TDBText::Refresh() {
    // unique_ptr's reset clears link_ before deleting the link, so a notification sent during that
    // deletion must return before link_ is used.
    if (Destroying()) {
        return;
    }
    TField* f = link_->Active() ? Field() : nullptr;
    // An inactive link or an unknown field name shows as empty text. SetText ignores an equal
    // value, so repeated refreshes cost no report.
    SetText(f ? f->DisplayText() : std::string());
}

// ---- TDBNavigator -------------------------------------------------------------

const char* NavigateBtnName(TNavigateBtn b) {
    // Indexed by the enumerator's value, so the entries must stay in the order of TNavigateBtn.
    static const char* const names[kNavigateBtnCount] = {"nbFirst",  "nbPrior",  "nbNext", "nbLast",
                                                         "nbInsert", "nbDelete", "nbEdit", "nbPost",
                                                         "nbCancel", "nbRefresh"};
    return names[static_cast<int>(b)];
}

TDBNavigator::TDBNavigator(TComponent* owner)
    : TWinControl(owner), link_(std::make_unique<TControlLink>()) {
    link_->OnStateChanged = [this] { StateChanged(); };
    link_->OnDataSetChanged = [this] { StateChanged(); };
    link_->OnRecordChanged = [this](TField*) { StateChanged(); };
    // These are the flags of the single buttons; the visibility of the whole control is a separate
    // private field of TControl with the same name.
    for (bool& v : visible_) {
        v = true;
    }
    SetBounds(0, 0, 240, 25);
}

TDBNavigator::~TDBNavigator() {
    BeginDestroy();
    link_.reset();
}

TDataSource* TDBNavigator::DataSource() const {
    return link_->DataSource();
}

void TDBNavigator::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);
    StateChanged();
}

bool TDBNavigator::ButtonVisible(TNavigateBtn b) const {
    return visible_[static_cast<int>(b)];
}

void TDBNavigator::SetButtonVisible(TNavigateBtn b, bool visible) {
    visible_[static_cast<int>(b)] = visible;
    NotifyChanged(TChange::Items);
}

bool TDBNavigator::ButtonEnabled(TNavigateBtn b) const {
    TDataSet* ds = link_->DataSet();
    if (!ButtonVisible(b) || !ds || !link_->Active()) {
        return false;
    }
    bool editing = link_->Editing();
    bool canModify = ds->CanModify() && !link_->ReadOnly;
    switch (b) {
        case TNavigateBtn::nbFirst:
        case TNavigateBtn::nbPrior:
            return !ds->Bof();
        case TNavigateBtn::nbNext:
        case TNavigateBtn::nbLast:
            return !ds->Eof();
        case TNavigateBtn::nbInsert:
            return canModify;
        case TNavigateBtn::nbDelete:
            // Bof and Eof both true means there are no records, so there is nothing to delete.
            return canModify && !(ds->Bof() && ds->Eof());
        case TNavigateBtn::nbEdit:
            return canModify && !editing;
        case TNavigateBtn::nbPost:
        case TNavigateBtn::nbCancel:
            return canModify && editing;
        case TNavigateBtn::nbRefresh:
            return true;
    }
    return false;
}

std::string TDBNavigator::ButtonsText() const {
    std::string out;
    for (int i = 0; i < kNavigateBtnCount; ++i) {
        auto b = static_cast<TNavigateBtn>(i);
        if (!ButtonVisible(b)) {
            continue;
        }
        if (!out.empty()) {
            out += ' ';
        }
        // Skips the nb prefix and marks a disabled button with a minus. In browse mode on the
        // first of several modifiable records, with all buttons visible, the text is "-First
        // -Prior Next Last Insert Delete Edit -Post -Cancel Refresh".
        out += (ButtonEnabled(b) ? "" : "-") + std::string(NavigateBtnName(b) + 2);
    }
    return out;
}

void TDBNavigator::StateChanged() {
    if (!Destroying()) {
        NotifyChanged(TChange::Items);
    }
}

void TDBNavigator::BtnClick(TNavigateBtn b) {
    // A hidden button counts as disabled, so a click on it does nothing and runs neither event.
    if (!ButtonEnabled(b)) {
        return;
    }
    if (BeforeAction) {
        // An exception thrown here ends the click before the data set is touched; one thrown by
        // the data set likewise keeps OnNavClick from running.
        BeforeAction(this, b);
    }
    TDataSet* ds = link_->DataSet();
    switch (b) {
        case TNavigateBtn::nbFirst:
            ds->First();
            break;
        case TNavigateBtn::nbPrior:
            ds->Prior();
            break;
        case TNavigateBtn::nbNext:
            ds->Next();
            break;
        case TNavigateBtn::nbLast:
            ds->Last();
            break;
        case TNavigateBtn::nbInsert:
            ds->Insert();
            break;
        case TNavigateBtn::nbDelete:
            // Without a UI driver the message box answers mrCancel, so a delete that needs
            // confirmation does not happen. OnNavClick runs even after a refusal.
            if (!ConfirmDelete ||
                Application->MessageBox("Excluir registro?", Application->Title(),
                                        TMsgDlgType::mtConfirmation, mbOKCancel) != mrCancel) {
                ds->Delete();
            }
            break;
        case TNavigateBtn::nbEdit:
            ds->Edit();
            break;
        case TNavigateBtn::nbPost:
            ds->Post();
            break;
        case TNavigateBtn::nbCancel:
            ds->Cancel();
            break;
        case TNavigateBtn::nbRefresh:
            ds->CheckBrowseMode();
            break;
    }
    if (OnNavClick) {
        OnNavClick(this, b);
    }
}

}  // namespace orcev
