#pragma once

// The one link every data-aware control (label, navigator, grid) keeps to
// its data source. The control owns it, sets the handlers it needs once, in
// its constructor, and drops the link first thing in its destructor, so that
// no notification reaches a control half destroyed.

#include <functional>
#include <string_view>

#include "data/dataset.h"
#include "data/datasource.h"

namespace orcev {

class TControlLink final : public TDataLink {
public:
    // What the control does for each notification (see TDataLink). One left
    // empty does what TDataLink does: nothing, except that a scroll and a
    // layout change count as a DataSetChanged.
    std::function<void()> OnActiveChanged, OnEditingChanged, OnStateChanged, OnDataSetChanged;
    std::function<void()> OnLayoutChanged, OnUpdateData;
    std::function<void(int distance)> OnDataSetScrolled;
    std::function<void(TField*)> OnRecordChanged, OnFocusControl;

    // The field of that name in the linked data set; null without a data
    // set, a name or such a field.
    TField* FindField(std::string_view name) const {
        TDataSet* ds = DataSet();
        return ds && !name.empty() ? ds->FindField(name) : nullptr;
    }

protected:
    void ActiveChanged() override { Run(OnActiveChanged); }
    void EditingChanged() override { Run(OnEditingChanged); }
    void StateChanged() override { Run(OnStateChanged); }
    void DataSetChanged() override { Run(OnDataSetChanged); }
    void DataSetScrolled(int distance) override {
        if (OnDataSetScrolled) {
            OnDataSetScrolled(distance);
        } else {
            TDataLink::DataSetScrolled(distance);
        }
    }
    void LayoutChanged() override {
        if (OnLayoutChanged) {
            OnLayoutChanged();
        } else {
            TDataLink::LayoutChanged();
        }
    }
    void RecordChanged(TField* field) override {
        if (OnRecordChanged) {
            OnRecordChanged(field);
        }
    }
    void UpdateData() override { Run(OnUpdateData); }
    void FocusControl(TField* field) override {
        if (OnFocusControl) {
            OnFocusControl(field);
        }
    }

private:
    static void Run(const std::function<void()>& handler) {
        if (handler) {
            handler();
        }
    }
};

}  // namespace orcev
