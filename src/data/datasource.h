#pragma once

// A data source links one data set to the controls that show it. Controls
// do not watch a data set directly: each owns a TDataLink on a data source
// and is told through its virtual methods what happened. A data source can be
// switched to another data set (or none) at any time; its links follow.
//
// Lifetimes: a data set, a data source and a link may be destroyed in any
// order; each detaches itself from the others on destruction.

#include <functional>
#include <vector>

namespace orcev {

class TDataSet;
class TDataSource;
class TField;

enum class TDataSetState {
    dsInactive,    // closed
    dsBrowse,      // open, the current row is not being changed
    dsEdit,        // the current row is being changed
    dsInsert,      // a new row is being filled
    dsCalcFields,  // only while OnCalcFields runs: calculated fields may be written
};

const char* DataSetStateName(TDataSetState state);  // "dsBrowse", ...

// What a data set tells its data sources (and they their links).
enum class TDataEvent {
    deFieldChange,      // one field's value changed (field given)
    deRecordChange,     // the current row's values changed as a whole
    deDataSetChange,    // rows came, went or changed; redraw everything
    deDataSetScroll,    // the cursor moved (distance given)
    deLayoutChange,     // fields were added or their display properties changed
    deUpdateRecord,     // a post is about to read the fields: controls write pending text
    deUpdateState,      // the state changed (also open and close)
    deCheckBrowseMode,  // the data set is about to leave edit or insert state
    deFocusControl,     // a field asks for the focus of the control that shows it
};

// The observer that data-aware controls (a grid, a label, a navigator)
// derive from. Every notification runs on the thread that changed the data
// set, synchronously, inside the operation that caused it; a link must not
// destroy its data source from inside a notification.
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;  // null without a data source or data set

    // The data set is open (under an enabled data source).
    bool Active() const;
    // The data set is in edit or insert state.
    bool Editing() const;
    bool ReadOnly = false;

    // Puts the data set into edit state when it is browsing, the data source
    // allows it (AutoEdit) and neither this link nor the data set is
    // read-only. Answers whether the data set is now editing.
    bool Edit();
    // Runs this link's UpdateData (its own writes are not echoed back as
    // RecordChanged). The data set does this for every link before a post.
    void UpdateRecord();

protected:
    // Opened or closed (Active() tells which).
    virtual void ActiveChanged() {}
    // Edit or insert state entered or left (Editing() tells which).
    virtual void EditingChanged() {}
    // Every state change, after ActiveChanged/EditingChanged.
    virtual void StateChanged() {}
    // Rows changed; the control redraws what it shows.
    virtual void DataSetChanged() {}
    // The cursor moved by `distance` rows (0 when unknown).
    virtual void DataSetScrolled(int distance) {
        (void)distance;
        DataSetChanged();
    }
    // Field list or display properties changed.
    virtual void LayoutChanged() { DataSetChanged(); }
    // A value of the current row changed: `field`, or all of them when null.
    virtual void RecordChanged(TField* field) { (void)field; }
    // Before a post: write the text being typed into the field. May throw
    // (an invalid text), which abandons the post.
    virtual void UpdateData() {}
    // The data set is about to post or cancel: same as UpdateData for most
    // controls.
    virtual void CheckBrowseMode() {}
    // A field asks for the focus (TField::FocusControl).
    virtual void FocusControl(TField* field) { (void)field; }

private:
    friend class TDataSource;
    void DataEvent(TDataEvent event, TField* field, int info);
    void NotifyState(bool wasActive, bool wasEditing);
    TDataSource* dataSource_ = nullptr;
    bool active_ = false;
    bool editing_ = false;
    bool updating_ = false;  // inside UpdateData: its own writes are not echoed back
};

class TDataSource {
public:
    TDataSource();
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TDataSet* DataSet() const { return dataSet_; }
    // Switches the data set; links see ActiveChanged and the state change
    // like an open or a close when the new one differs.
    void SetDataSet(TDataSet* dataSet);

    // The state of the data set as this source reports it: dsInactive
    // without a data set or while disabled.
    TDataSetState State() const { return state_; }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    // Whether typing into a control may put the data set into edit state.
    bool AutoEdit = true;

    // Puts the data set into edit state when it is browsing (AutoEdit).
    void Edit();

    // Every state change of the data set under this source, opening and
    // closing included, and a switch of data set that changes the state.
    std::function<void(TDataSource* sender)> OnStateChange;
    // The current row changed: moved, reloaded, or one field (given)
    // changed. Field is null except for a one-field change.
    std::function<void(TDataSource* sender, TField* field)> OnDataChange;
    // Before a post reads the fields.
    std::function<void(TDataSource* sender)> OnUpdateData;

    const std::vector<TDataLink*>& DataLinks() const { return links_; }

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent event, TField* field, int info);
    void SyncState();
    void DetachDataSet();  // the data set is going away
    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);

    TDataSet* dataSet_ = nullptr;
    TDataSetState state_ = TDataSetState::dsInactive;
    bool enabled_ = true;
    std::vector<TDataLink*> links_;
};

}  // namespace orcev
