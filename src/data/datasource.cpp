/*
 * Carries what happens in a data set to the controls that show it. The data set sends its events
 * to a source, which relays them to its links, and each link turns them into calls of its virtual
 * methods. A source keeps its own copy of the data set's state, refreshed by SyncState, and a link
 * remembers whether it was last active or editing, so that ActiveChanged and EditingChanged run
 * only on a real change. Sources and links hold plain pointers to each other, so both destructors
 * undo the connection.
 */
#include "data/datasource.h"

#include <algorithm>

#include "data/dataset.h"

namespace orcev {

const char* DataSetStateName(TDataSetState state) {
    switch (state) {
        case TDataSetState::dsInactive:
            return "dsInactive";
        case TDataSetState::dsBrowse:
            return "dsBrowse";
        case TDataSetState::dsEdit:
            return "dsEdit";
        case TDataSetState::dsInsert:
            return "dsInsert";
        case TDataSetState::dsCalcFields:
            return "dsCalcFields";
    }
    // Reached only by a value outside the enumeration, as every named state returns above.
    return "?";
}

static bool IsEditing(TDataSetState s) {
    return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

// ---------------------------------------------------------------------------
// TDataLink

TDataLink::~TDataLink() {
    if (dataSource_)
        dataSource_->RemoveLink(this);
}

// The old flags are taken before the switch and the link is told once, after the new source is in
// place. Moving between two sources that are both in browse state therefore gives StateChanged
// alone, without ActiveChanged.
void TDataLink::SetDataSource(TDataSource* source) {
    if (source == dataSource_)
        return;
    bool wasActive = active_, wasEditing = editing_;
    if (dataSource_)
        dataSource_->RemoveLink(this);
    dataSource_ = source;
    if (dataSource_)
        dataSource_->AddLink(this);
    NotifyState(wasActive, wasEditing);
}

TDataSet* TDataLink::DataSet() const {
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}

bool TDataLink::Active() const {
    return dataSource_ && dataSource_->State() != TDataSetState::dsInactive;
}

bool TDataLink::Editing() const {
    return dataSource_ && IsEditing(dataSource_->State());
}

// Answers true without starting anything when the data set is already in edit or insert state,
// even for a read-only link. The state is read again at the end because the call to Edit may not
// have been made.
bool TDataLink::Edit() {
    if (!ReadOnly && dataSource_ && dataSource_->AutoEdit &&
        dataSource_->State() == TDataSetState::dsBrowse) {
        TDataSet* ds = DataSet();
        if (ds && ds->CanModify())
            ds->Edit();
    }
    return Editing();
}

void TDataLink::UpdateRecord() {
    DataEvent(TDataEvent::deUpdateRecord, nullptr, 0);
}

// The stored flags are updated before any virtual method runs, so that an override which causes
// another state change starts from current values. Closed to browse calls ActiveChanged, then
// StateChanged; browse to edit calls EditingChanged, then StateChanged.
void TDataLink::NotifyState(bool wasActive, bool wasEditing) {
    active_ = Active();
    editing_ = Editing();
    if (active_ != wasActive)
        ActiveChanged();
    if (editing_ != wasEditing)
        EditingChanged();
    StateChanged();
}

void TDataLink::DataEvent(TDataEvent event, TField* field, int info) {
    switch (event) {
        case TDataEvent::deFieldChange:
        case TDataEvent::deRecordChange:
            if (!updating_)
                RecordChanged(field);
            break;
        case TDataEvent::deDataSetChange:
            DataSetChanged();
            break;
        case TDataEvent::deDataSetScroll:
            DataSetScrolled(info);
            break;
        case TDataEvent::deLayoutChange:
            LayoutChanged();
            break;
        case TDataEvent::deUpdateRecord: {
            updating_ = true;
            // An exception from UpdateData passes on to the caller, but the flag must be reset
            // first; left set, it would make this link ignore all later field and record changes.
            try {
                UpdateData();
            } catch (...) {
                updating_ = false;
                throw;
            }
            updating_ = false;
            break;
        }
        case TDataEvent::deCheckBrowseMode:
            CheckBrowseMode();
            break;
        case TDataEvent::deFocusControl:
            FocusControl(field);
            break;
        case TDataEvent::deUpdateState:
            break;
    }
}

// ---------------------------------------------------------------------------
// TDataSource

TDataSource::TDataSource() = default;

TDataSource::~TDataSource() {
    if (dataSet_)
        dataSet_->RemoveDataSource(this);
    dataSet_ = nullptr;
    // Links learn that they are inactive and lose their source.
    auto links = links_;
    links_.clear();
    for (TDataLink* l : links) {
        bool wasActive = l->active_, wasEditing = l->editing_;
        // Cleared before NotifyState because Active() and Editing() ask the source; with a null
        // pointer both answer false, so a link that was active sees a close.
        l->dataSource_ = nullptr;
        l->NotifyState(wasActive, wasEditing);
    }
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_)
        return;
    if (dataSet_)
        dataSet_->RemoveDataSource(this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->AddDataSource(this);
    // Worked out before SyncState, which overwrites state_. Going from one browsing data set to
    // another gives false, and SyncState then returns without telling the links.
    bool changed =
        state_ != ((dataSet_ && enabled_) ? dataSet_->State() : TDataSetState::dsInactive);
    SyncState();
    // Same state on another data set: the rows shown are others all the same.
    if (!changed && state_ != TDataSetState::dsInactive) {
        for (TDataLink* l : std::vector<TDataLink*>(links_))
            l->DataEvent(TDataEvent::deLayoutChange, nullptr, 0);
        if (OnDataChange)
            OnDataChange(this, nullptr);
    }
}

void TDataSource::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    SyncState();
}

void TDataSource::Edit() {
    if (AutoEdit && state_ == TDataSetState::dsBrowse && dataSet_)
        dataSet_->Edit();
}

void TDataSource::SyncState() {
    TDataSetState s = (dataSet_ && enabled_) ? dataSet_->State() : TDataSetState::dsInactive;
    // The calculating state is the data set's own business.
    if (s == TDataSetState::dsCalcFields)
        return;
    if (s == state_)
        return;
    state_ = s;
    // Runs over a copy because a notified link may add or remove links. The search skips a link
    // removed meanwhile, which may already be destroyed.
    for (TDataLink* l : std::vector<TDataLink*>(links_)) {
        if (std::find(links_.begin(), links_.end(), l) == links_.end())
            continue;
        l->NotifyState(l->active_, l->editing_);
    }
    if (OnStateChange)
        OnStateChange(this);
}

void TDataSource::DataEvent(TDataEvent event, TField* field, int info) {
    // Handled before the inactive test below: when a data set opens, state_ is still dsInactive,
    // and the event would otherwise be dropped.
    if (event == TDataEvent::deUpdateState) {
        SyncState();
        return;
    }
    if (state_ == TDataSetState::dsInactive)
        return;
    // Links are told before the source's own handler. An exception from one link ends the round,
    // so the remaining links and OnUpdateData are not called.
    for (TDataLink* l : std::vector<TDataLink*>(links_)) {
        if (std::find(links_.begin(), links_.end(), l) == links_.end())
            continue;
        l->DataEvent(event, field, info);
    }
    switch (event) {
        case TDataEvent::deFieldChange:
            if (OnDataChange)
                OnDataChange(this, field);
            break;
        case TDataEvent::deRecordChange:
        case TDataEvent::deDataSetChange:
        case TDataEvent::deDataSetScroll:
        case TDataEvent::deLayoutChange:
            if (OnDataChange)
                OnDataChange(this, nullptr);
            break;
        case TDataEvent::deUpdateRecord:
            if (OnUpdateData)
                OnUpdateData(this);
            break;
        default:
            break;
    }
}

// The pointer is cleared first, so SyncState arrives at dsInactive without asking the departing
// data set for its state.
void TDataSource::DetachDataSet() {
    dataSet_ = nullptr;
    SyncState();
}

void TDataSource::AddLink(TDataLink* link) {
    links_.push_back(link);
}

void TDataSource::RemoveLink(TDataLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

}  // namespace orcev
