#pragma once

#include <functional>
#include <string>

#include "framework/components.h"

namespace orcev {

class TDataSource;

// A search button. A click (the user's, or Click() from code) runs OnClick
// when it is set, then, when a data source is given:
//   1. OnBeforePesq(Sender, Continue), with Continue true; a handler that
//      sets it false ends the click there;
//   2. Pesquisar(DataSource, Title, false, true), the framework's single
//      pick over the data source's visible fields;
//   3. after a pick: when KeyField is set and an edit is linked to it, the
//      picked row's KeyField text goes into the edit; then OnAfterPesq.
// A cancelled search ends the click with nothing more.
class TBtnPesquisa : public TButtonFlat {
public:
    explicit TBtnPesquisa(TComponent* owner);

    TCustomEdit* Edit() const { return edit_; }
    void SetEdit(TCustomEdit* edit) { edit_ = edit; }
    const std::string& Title() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }
    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source) { dataSource_ = source; }
    const std::string& KeyField() const { return keyField_; }
    void SetKeyField(std::string field) { keyField_ = std::move(field); }

    std::function<void(TObject* sender, bool& Continue)> OnBeforePesq;
    TNotifyEvent OnAfterPesq;

    void Click() override;

private:
    TCustomEdit* edit_ = nullptr;
    std::string title_;
    TDataSource* dataSource_ = nullptr;
    std::string keyField_;
};

}  // namespace orcev
