#pragma once

// Data-aware controls other than the grid: a label that shows a field and a
// navigator over a data source.

#include <memory>
#include <string>

#include "forms/controls.h"
#include "forms/stdctrls.h"

namespace orcev {

class TControlLink;
class TDataSet;
class TDataSource;
class TField;

// Shows the display text of one field of its data source's current row;
// empty while the data set is closed or has no such field.
class TDBText : public TControl {
public:
    explicit TDBText(TComponent* owner);
    ~TDBText() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    const std::string& DataField() const { return dataField_; }
    void SetDataField(std::string name);
    TField* Field() const;
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);

private:
    void Refresh();

    std::unique_ptr<TControlLink> link_;
    std::string dataField_;
    TAlignment alignment_ = TAlignment::taLeftJustify;
};

enum class TNavigateBtn {
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh
};
constexpr int kNavigateBtnCount = 10;
const char* NavigateBtnName(TNavigateBtn b);  // "nbFirst", ...

// Buttons over a data source's data set; each button's enabled state follows
// the data set's state and position. It takes no focus.
class TDBNavigator : public TWinControl {
public:
    explicit TDBNavigator(TComponent* owner);
    ~TDBNavigator() override;
    bool AcceptsFocus() const override { return false; }

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);

    bool ButtonVisible(TNavigateBtn b) const;
    void SetButtonVisible(TNavigateBtn b, bool visible);
    // Visible and usable now: closed data set, all off; First and Prior off
    // at the first row, Next and Last at the last; Insert and Delete need a
    // modifiable data set (Delete a row too); Edit a browsing one; Post and
    // Cancel an edit or insert in progress; Refresh an open data set.
    bool ButtonEnabled(TNavigateBtn b) const;
    // "First Prior Next Last Insert Delete Edit Post Cancel Refresh" with a
    // "-" before the disabled ones, for tests.
    std::string ButtonsText() const;

    // Delete asks "Excluir registro?" (OK, Cancel) first.
    bool ConfirmDelete = true;

    // A click on a button (it does nothing when the button is disabled):
    // BeforeAction, the data set operation, then OnClick. BeforeAction that
    // throws (EAbort) cancels the operation.
    void BtnClick(TNavigateBtn b);
    std::function<void(TObject* sender, TNavigateBtn button)> BeforeAction;
    std::function<void(TObject* sender, TNavigateBtn button)> OnNavClick;

private:
    void StateChanged();

    std::unique_ptr<TControlLink> link_;
    bool visible_[kNavigateBtnCount];
};

}  // namespace orcev
