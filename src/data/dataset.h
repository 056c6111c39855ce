#pragma once

// The client data set: an in-memory table with a fixed field list, replaced
// whole by a data packet, edited row by row, with a change log that goes
// back to the server as a change-log packet.
//
// Operations run their events in the class library's order:
//   Open:    BeforeOpen, [state browse], AfterOpen, AfterScroll (when not empty)
//   Close:   BeforeClose, [state inactive], AfterClose
//   Load:    Close's events when open, then Open's
//   Insert:  (CheckBrowseMode) BeforeInsert, BeforeScroll, [state insert],
//            OnNewRecord, AfterInsert, AfterScroll; Append the same
//   Edit:    (CheckBrowseMode) BeforeEdit, [state edit], AfterEdit
//   Post:    (controls write pending text) BeforePost, [row stored, state
//            browse], AfterPost
//   Cancel:  BeforeCancel, [state browse], AfterCancel; of an insert
//            BeforeCancel, BeforeScroll, [state browse], AfterCancel,
//            AfterScroll (the inserted row goes, the cursor moves)
//   Delete:  BeforeDelete, BeforeScroll, [row removed], AfterDelete, AfterScroll
//   Moves:   (CheckBrowseMode) BeforeScroll, [move], AfterScroll
// [state ...] is where data sources see the state change. A before-event
// that throws abandons the operation: nothing of it has happened (a throwing
// BeforePost leaves the row in edit or insert state with every value written
// so far; a throwing BeforeDelete deletes nothing). OnNewRecord that throws
// abandons the insert. An after-event that throws does not undo the
// operation; the exception passes on to the caller.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/datasource.h"
#include "data/field.h"
#include "data/flags.h"
#include "data/packet.h"
#include "rtl/variant.h"

namespace orcev {

class TFilterExpr;

enum class TLocateOption : uint32_t { loCaseInsensitive = 1u << 0, loPartialKey = 1u << 1 };
using enum TLocateOption;
template <>
inline constexpr bool kIsFlagEnum<TLocateOption> = true;
using TLocateOptions = TFlags<TLocateOption>;

enum class TFilterOption : uint32_t { foCaseInsensitive = 1u << 0, foNoPartialCompare = 1u << 1 };
using enum TFilterOption;
template <>
inline constexpr bool kIsFlagEnum<TFilterOption> = true;
using TFilterOptions = TFlags<TFilterOption>;

// A remembered row. Valid until the data set is loaded or closed, or the
// row is deleted.
struct TBookmark {
    uint64_t Generation = 0;  // 0: no bookmark
    uint32_t Row = 0;
    bool IsNull() const { return Generation == 0; }
    friend bool operator==(const TBookmark&, const TBookmark&) = default;
};

class TDataSet {
public:
    using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;

    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    std::string Name;  // for messages: "cdsConteudoOrcamento"

    // ---- Fields. Declared while the data set is closed, in order.
    template <class T, class... Args>
    T* AddField(std::string name, Args&&... args) {
        auto f = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = f.get();
        RegisterField(std::move(f), std::move(name), TFieldKind::fkData);
        return raw;
    }
    template <class T, class... Args>
    T* AddCalcField(std::string name, Args&&... args) {
        auto f = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = f.get();
        RegisterField(std::move(f), std::move(name), TFieldKind::fkCalculated);
        return raw;
    }
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField* Field(int index) const;
    TField* FindField(std::string_view name) const;    // null when absent
    TField* FieldByName(std::string_view name) const;  // throws naming the field
    // Values of several fields of the current row: "A;B".
    std::vector<Variant> FieldValues(std::string_view names) const;

    // ---- Opening and state.
    bool Active() const { return state_ != TDataSetState::dsInactive; }
    void SetActive(bool active);
    void Open();   // opens with the rows loaded last (none after a Close)
    void Close();  // drops the rows and the change log; a pending edit is dropped
    TDataSetState State() const { return state_; }
    bool Modified() const { return modified_; }
    bool ReadOnly = false;
    bool CanModify() const { return Active() && !ReadOnly; }

    // ---- Navigation over the rows that pass the filter.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);  // answers how far it moved
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    int RecNo() const;  // 1-based; 0 without a current row
    void SetRecNo(int recNo);
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0 && state_ != TDataSetState::dsInsert; }

    TBookmark GetBookmark() const;
    bool BookmarkValid(const TBookmark& bookmark) const;
    void GotoBookmark(const TBookmark& bookmark);  // throws when not valid

    // "A;B" and one value per field; case-insensitive and partial-key
    // (prefix of text) options. Moves to the first matching row that passes
    // the filter and answers true; answers false and stays otherwise.
    bool Locate(std::string_view keyFields, const std::vector<Variant>& keyValues,
                TLocateOptions options = {});
    bool Locate(std::string_view keyFields, const Variant& keyValue, TLocateOptions options = {});

    // ---- Editing.
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Posts a modified row, cancels an untouched one; nothing in browse.
    void CheckBrowseMode();
    // Runs UpdateData on every control (before a post).
    void UpdateRecord();

    // ---- Filter. The expression language: field names, 'text' (a quote
    // inside written twice), numbers, = <> < > <= >=, AND, OR, NOT,
    // parentheses, IS NULL and IS NOT NULL. A text ending in * compared with
    // = matches as a prefix unless foNoPartialCompare is set. Switching the
    // filter on (or changing the text while it is on) with a malformed text
    // throws EDatabaseError and leaves the filter off.
    const std::string& Filter() const { return filterText_; }
    void SetFilter(std::string text);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool filtered);
    TFilterOptions FilterOptions() const { return filterOptions_; }
    void SetFilterOptions(TFilterOptions options);

    // ---- Controls.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // Rows as a grid shows them: the rows that pass the filter plus the row
    // being inserted, in order. A field read of another row than the current
    // one, without moving the cursor (events of the field such as OnGetText
    // and OnCalcFields run with that row current for reading).
    int DisplayRowCount() const;
    int DisplayRowIndex() const;  // the current row, -1 without one
    Variant DisplayRowValue(int row, TField* field);
    std::string DisplayRowText(int row, TField* field, bool displayText = true);

    // ---- Events.
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;

protected:
    // Replaces every row with those of `packet`, matching fields by name.
    // Throws EPacketError naming a data field that the packet lacks or
    // carries with an incompatible type; the data set is then unchanged.
    void LoadRows(std::shared_ptr<const TDataPacket> packet);

    // The change log.
    int LogCount() const;
    std::shared_ptr<const TDeltaPacket> LogPacket() const;
    void LogMerge();
    void LogCancel();
    std::shared_ptr<const TDataPacket> RowsPacket() const;

private:
    friend class TField;
    friend class TDataSource;
    struct Impl;
    std::unique_ptr<Impl> impl_;

    void BeginInsert(bool append);
    void MoveTo(int row, bool bof, bool eof);
    void RegisterField(std::unique_ptr<TField> field, std::string name, TFieldKind kind);
    Variant ReadField(const TField* field);
    void WriteField(TField* field, const Variant& value);
    Variant ReadOldValue(const TField* field) const;
    void DataEvent(TDataEvent event, TField* field = nullptr, int info = 0);
    void SetState(TDataSetState state);
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    void FieldFocus(TField* field);

    std::vector<std::unique_ptr<TField>> fields_;
    TDataSetState state_ = TDataSetState::dsInactive;
    bool modified_ = false;
    bool bof_ = true;
    bool eof_ = true;
    std::string filterText_;
    bool filtered_ = false;
    TFilterOptions filterOptions_;
    int disableCount_ = 0;
};

// The client data set of the module's lists.
class TClientDataSet : public TDataSet {
public:
    // Loads a packet Variant (Null empties and closes the data set).
    void SetData(const Variant& data);
    void LoadPacket(std::shared_ptr<const TDataPacket> packet);
    // The current rows as a packet (the changes included).
    Variant Data() const;

    // Opens the data set empty, for rows added in code.
    void CreateDataSet();

    // Rows changed since the load or the last merge: one per row (an insert
    // later edited is one insert; an insert later deleted is none).
    int ChangeCount() const { return LogCount(); }
    // The pending changes as a change-log packet Variant, in the order they
    // were first made, with whole rows of the data fields.
    Variant Delta() const;
    std::shared_ptr<const TDeltaPacket> DeltaPacket() const { return LogPacket(); }
    // The changes become the base content; the log empties.
    void MergeChangeLog();
    // Every change since the load or the last merge is undone.
    void CancelUpdates();
};

}  // namespace orcev
