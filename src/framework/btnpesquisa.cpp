/*
 * Runs one search between its event handlers; a missing source, a refusal or a cancelled pick
 * returns early, so no later step runs.
 */
#include "framework/btnpesquisa.h"

#include "data/dataset.h"
#include "data/datasource.h"
#include "data/field.h"
#include "forms/stdctrls.h"
#include "framework/search.h"

namespace orcev {

TBtnPesquisa::TBtnPesquisa(TComponent* owner) : TButtonFlat(owner) {}

void TBtnPesquisa::Click() {
    if (OnClick)
        OnClick(this);
    // Checked after OnClick, so that handler can still supply the data source.
    if (!dataSource_)
        return;
    bool go = true;
    if (OnBeforePesq)
        OnBeforePesq(this, go);
    if (!go)
        return;
    if (!Pesquisar(dataSource_, title_, false, true))
        return;
    if (edit_ && !keyField_.empty()) {
        if (TDataSet* ds = dataSource_->DataSet())
            edit_->SetText(ds->FieldByName(keyField_)->Text());
    }
    if (OnAfterPesq)
        OnAfterPesq(this);
}

}  // namespace orcev
