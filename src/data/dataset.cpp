/*
 * Implements an in-memory table with a cursor, an edit buffer, a filter and a change log that can
 * be undone. LoadRows installs a packet; edits collect in Buf, and Post writes them as a new
 * stored row, leaving the packet unaltered. Positions pass through three layers: a view row gives
 * a place in Order, Order gives a record id, and Stored gives the row's present content. Code that
 * changes rows or the filter must call Changed, or the view and calculated values go stale.
 * Handlers reached through events may end an edit themselves, so the state is tested again after
 * several of them.
 */
#include "data/dataset.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "data/changelog_p.h"
#include "data/filter_p.h"
#include "data/packet_p.h"
#include "rtl/utf8.h"

namespace orcev {

namespace {

// A stored row: a row of the loaded packet, or (with kLocal set) a row kept
// by the data set itself (one written by a post).
constexpr uint32_t kLocal = 0x80000000u;
constexpr uint32_t kNone = TChangeLog::kNone;

// Starts at 1 and is shared by the data sets of the process, so a bookmark from another data set,
// or from before the rows were reset, does not match the present Generation.
uint64_t NextGeneration() {
    static std::atomic<uint64_t> g{0};
    return ++g;
}

bool IsEditState(TDataSetState s) {
    return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

// Decides whether a packet column can feed a field. Widening goes one way: an integer column may
// feed a Float field, but a Float column is refused for an Integer field. The two text types are
// interchangeable, because padding is added only on reading.
bool TypesCompatible(TFieldType field, TFieldType packet) {
    switch (field) {
        case TFieldType::String:
        case TFieldType::FixedChar:
            return packet == TFieldType::String || packet == TFieldType::FixedChar;
        case TFieldType::Float:
            return packet == TFieldType::Float || packet == TFieldType::Integer;
        default:
            return field == packet;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// State behind the data set. Rows are identified by a record id that stays
// the same for the row's life (bookmarks, the change log); the id maps to a
// stored row, which a post replaces by a new one (copy on write), so the
// row as it was at the last load or merge stays readable for OldValue, the
// change log and CancelUpdates.

struct TDataSet::Impl {
    TDataSet* Self = nullptr;
    std::vector<TField*> DataFields, CalcFields;
    std::vector<TDataSource*> Sources;

    // Base rows: the loaded packet (record id i < BaseRows is packet row i
    // unless Over says otherwise).
    std::shared_ptr<const TDataPacket> Base;
    // Points into the packet that Base keeps alive, so the two are set and reset together; null
    // means that there are no packet rows.
    const TPacketStore* Store = nullptr;
    std::vector<int> BaseCol;  // per data field: the packet's column
    uint32_t BaseRows = 0;
    // References are indexes into this list, so elements must not be erased or reordered while
    // Over or the log still uses them.
    std::vector<std::vector<Variant>> Local;      // stored rows of the data set
    std::unordered_map<uint32_t, uint32_t> Over;  // record id -> stored row
    // Ids are not reused until the rows are reset, so a bookmark or log entry of a deleted row
    // cannot come to mean another row.
    uint32_t NextId = 0;
    std::vector<uint32_t> Order;        // record ids in order
    std::vector<uint32_t> MergedOrder;  // Order at the last load or merge
    bool MergedSame = true;             // ... when Order has not changed since
    uint64_t Generation = 0;

    TChangeLog Log;

    // The rows that pass the filter, as positions in Order (when filtered).
    std::unique_ptr<TFilterExpr> Filter;
    // A cache, rebuilt by the readers when dirty.
    mutable std::vector<uint32_t> View;
    mutable bool ViewDirty = true;

    int Cur = -1;  // current row: index into the view, -1 when none

    // Edit and insert state.
    std::vector<Variant> Buf;  // data field values
    size_t InsertPos = 0;      // where the new row goes in Order
    int InsertView = 0;        // where it shows among the view rows
    int SavedCur = -1;         // the current row before the insert

    // Calculated values of one row. Key: a record id, or kEditRow.
    static constexpr uint64_t kEditRow = ~0ull;
    // Indexed like CalcFields. One row is cached at a time and CalcKey tells which; record ids
    // have 32 bits, so kEditRow cannot equal one.
    std::vector<Variant> Calc;
    uint64_t CalcKey = 0;
    bool CalcValid = false;
    uint64_t CalcRow = 0;  // the row being calculated (dsCalcFields)
    // Reading another row than the current one (DisplayRow...): its
    // display row index, or -1.
    int ReadRow = -1;

    TDataSetState DisableState = TDataSetState::dsInactive;
    TDataEvent EnableEvent = TDataEvent::deDataSetChange;

    // ---- Stored rows
    uint32_t Stored(uint32_t id) const {
        // A packet row needs no entry until it is changed: packet row 7 has id 7 and reference 7,
        // and after a changing post Over[7] holds a local reference such as 0x80000000. An
        // inserted row gets its entry when it is first posted.
        if (!Over.empty()) {
            auto it = Over.find(id);
            if (it != Over.end())
                return it->second;
        }
        return id;
    }

    // The stored value, as loaded or written (fixed-length text unpadded).
    Variant StoredValue(uint32_t ref, size_t d) const {
        if (ref & kLocal)
            return Local[ref & ~kLocal][d];
        int col = BaseCol[d];
        const TPacketColumn& c = Store->Columns[col];
        if (c.Nulls[ref])
            return Variant();
        // The field's type picks the conversion, not the column's. TypesCompatible has already
        // limited the pairs, so only Float has to look at the column type as well.
        switch (DataFields[d]->DataType()) {
            case TFieldType::String:
            case TFieldType::FixedChar:
                return Variant(c.Text(ref));
            case TFieldType::Float:
                return Variant(c.Type == TFieldType::Integer ? static_cast<double>(c.Ints[ref])
                                                             : c.Nums[ref]);
            case TFieldType::Integer:
                return Variant(c.Ints[ref]);
            case TFieldType::Boolean:
                return Variant(c.Bools[ref] != 0);
            case TFieldType::DateTime:
                return Variant(TDateTime(c.Nums[ref]));
        }
        return Variant();
    }

    // What a field reads: fixed-length text padded with blanks to its size.
    Variant Shown(size_t d, Variant v) const {
        // A FixedChar field of size 5 holding AB reads as AB and three blanks. The length is
        // counted in characters, not bytes, and null stays null.
        const TField* f = DataFields[d];
        if (f->DataType() == TFieldType::FixedChar && v.Type() == TVarType::String) {
            std::string t = v.AsString();
            if (Utf8Length(t) < static_cast<size_t>(f->Size()))
                return Variant(PadRight(t, static_cast<size_t>(f->Size())));
        }
        return v;
    }

    // Reads a cell for filters and searches, without building a Variant for packet cells. Packet
    // text is only viewed, while local text is copied to out.Own and viewed there, so out.Text
    // must not be used after out is refilled or moved. Integers and dates both come out as Number,
    // so one comparison serves them.
    void ReadView(uint32_t ref, size_t d, TValueView& out) const {
        if (ref & kLocal) {
            const Variant& v = Local[ref & ~kLocal][d];
            switch (v.Type()) {
                case TVarType::Null:
                    out.Kind = TValueView::TKind::Null;
                    return;
                case TVarType::String:
                    out.Kind = TValueView::TKind::Text;
                    out.Own = v.AsString();
                    out.Text = out.Own;
                    return;
                case TVarType::Boolean:
                    out.Kind = TValueView::TKind::Boolean;
                    out.Bool = v.AsBoolean();
                    return;
                case TVarType::Date:
                    out.Kind = TValueView::TKind::Number;
                    out.Number = v.AsDateTime().Val;
                    return;
                default:
                    out.Kind = TValueView::TKind::Number;
                    out.Number = v.AsFloat();
                    return;
            }
        }
        const TPacketColumn& c = Store->Columns[BaseCol[d]];
        if (c.Nulls[ref]) {
            out.Kind = TValueView::TKind::Null;
            return;
        }
        switch (c.Type) {
            case TFieldType::String:
            case TFieldType::FixedChar:
                out.Kind = TValueView::TKind::Text;
                out.Text = c.Text(ref);
                return;
            case TFieldType::Float:
            case TFieldType::DateTime:
                out.Kind = TValueView::TKind::Number;
                out.Number = c.Nums[ref];
                return;
            case TFieldType::Integer:
                out.Kind = TValueView::TKind::Number;
                out.Number = static_cast<double>(c.Ints[ref]);
                return;
            case TFieldType::Boolean:
                out.Kind = TValueView::TKind::Boolean;
                out.Bool = c.Bools[ref] != 0;
                return;
        }
    }

    std::vector<Variant> StoredRow(uint32_t ref) const {
        std::vector<Variant> row;
        row.reserve(DataFields.size());
        for (size_t d = 0; d < DataFields.size(); ++d) row.push_back(StoredValue(ref, d));
        return row;
    }

    // The kLocal bit keeps the index apart from packet row numbers, which LoadRows limits to
    // values below that bit.
    uint32_t NewLocal(std::vector<Variant> row) {
        Local.push_back(std::move(row));
        return static_cast<uint32_t>(Local.size() - 1) | kLocal;
    }

    // ---- View
    struct TReader : TRowReader {
        const Impl* I;
        uint32_t Ref;
        void Read(int d, TValueView& out) const override {
            I->ReadView(Ref, static_cast<size_t>(d), out);
        }
    };

    // Tests the row as last posted: values still in the edit buffer do not decide whether it
    // shows.
    bool Passes(uint32_t id) const {
        if (!Filter || Filter->Empty())
            return true;
        TReader r;
        r.I = this;
        r.Ref = Stored(id);
        return Filter->Matches(r);
    }

    bool UsesView() const { return Self->filtered_ && Filter && !Filter->Empty(); }

    void EnsureView() const {
        if (!UsesView() || !ViewDirty)
            return;
        // Collects places in Order, not ids: with Order {4, 9, 2} and id 9 failing the filter,
        // View becomes {0, 2}. Inserting or removing a row shifts these places, hence the full
        // rebuild.
        View.clear();
        for (size_t p = 0; p < Order.size(); ++p)
            if (Passes(Order[p]))
                View.push_back(static_cast<uint32_t>(p));
        ViewDirty = false;
    }

    int ViewSize() const {
        if (!UsesView())
            return static_cast<int>(Order.size());
        EnsureView();
        return static_cast<int>(View.size());
    }

    size_t ViewToPos(int v) const {
        if (!UsesView())
            return static_cast<size_t>(v);
        EnsureView();
        return View[static_cast<size_t>(v)];
    }

    uint32_t ViewId(int v) const { return Order[ViewToPos(v)]; }

    // Searches from the first row on, and answers -1 both for an id that has left Order and for
    // one the filter hides.
    int ViewOfId(uint32_t id) const {
        int n = ViewSize();
        for (int v = 0; v < n; ++v)
            if (ViewId(v) == id)
                return v;
        return -1;
    }

    void Changed() {
        ViewDirty = true;
        CalcValid = false;
    }

    // Copies the order just before its first change since the last load or merge, so data sets
    // that are only read or edited in place are spared the copy. Later calls must leave it alone,
    // or LogCancel would bring back an order that already holds changes.
    void RememberMergedOrder() {
        if (MergedSame) {
            MergedOrder = Order;
            MergedSame = false;
        }
    }

    // Drops the rows but keeps fields, sources and filter. The new Generation is needed because
    // ids start again at 0, and an old bookmark would otherwise find an unrelated row.
    void ResetRows() {
        Base.reset();
        Store = nullptr;
        BaseCol.clear();
        BaseRows = 0;
        Local.clear();
        Over.clear();
        NextId = 0;
        Order.clear();
        MergedOrder.clear();
        MergedSame = true;
        Log.Clear();
        Buf.clear();
        Cur = -1;
        Changed();
        Generation = NextGeneration();
    }
};

// ---------------------------------------------------------------------------

TDataSet::TDataSet() : impl_(std::make_unique<Impl>()) {
    impl_->Self = this;
    impl_->Generation = NextGeneration();
}

TDataSet::~TDataSet() {
    for (TDataSource* s : std::vector<TDataSource*>(impl_->Sources)) s->DetachDataSet();
    for (auto& f : fields_) f->dataSet_ = nullptr;
}

static std::string Prefix(const TDataSet* ds) {
    return ds->Name.empty() ? std::string() : ds->Name + ": ";
}

// Takes ownership of the field and gives it two numbers: index_ counts among all fields,
// dataIndex_ within DataFields or CalcFields. Data A, calculated B and data C get index_ 0, 1, 2
// and dataIndex_ 0, 0, 1. The data set must be closed because Buf, Calc and BaseCol are sized by
// these lists.
void TDataSet::RegisterField(std::unique_ptr<TField> field, std::string name, TFieldKind kind) {
    if (Active())
        throw EDatabaseError(Prefix(this) + "Não é possível incluir o campo '" + name +
                             "' em um conjunto de dados aberto");
    if (name.empty())
        throw EDatabaseError(Prefix(this) + "Nome do campo não informado");
    if (FindField(name))
        throw EDatabaseError(Prefix(this) + "Nome de campo duplicado: '" + name + "'");
    field->dataSet_ = this;
    field->name_ = std::move(name);
    field->kind_ = kind;
    field->index_ = static_cast<int>(fields_.size());
    if (kind == TFieldKind::fkData) {
        field->dataIndex_ = static_cast<int>(impl_->DataFields.size());
        impl_->DataFields.push_back(field.get());
    } else {
        field->dataIndex_ = static_cast<int>(impl_->CalcFields.size());
        impl_->CalcFields.push_back(field.get());
    }
    fields_.push_back(std::move(field));
}

TField* TDataSet::Field(int index) const {
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError(Prefix(this) + "Índice de campo fora do intervalo");
    return fields_[static_cast<size_t>(index)].get();
}

// An exact match wins over one that differs in case. RegisterField asks here too, so names that
// differ only in case are refused as duplicates.
TField* TDataSet::FindField(std::string_view name) const {
    for (const auto& f : fields_)
        if (f->FieldName() == name)
            return f.get();
    for (const auto& f : fields_)
        if (SameText(f->FieldName(), name))
            return f.get();
    return nullptr;
}

TField* TDataSet::FieldByName(std::string_view name) const {
    if (TField* f = FindField(name))
        return f;
    throw EDatabaseError(Prefix(this) + "Campo '" + std::string(name) + "' não encontrado");
}

// Blanks around names and empty entries are dropped: "A; B;;C" gives A, B and C.
static std::vector<std::string> SplitNames(std::string_view names) {
    std::vector<std::string> out;
    size_t b = 0;
    while (b <= names.size()) {
        size_t e = names.find(';', b);
        if (e == std::string_view::npos)
            e = names.size();
        std::string n = Trim(names.substr(b, e - b));
        if (!n.empty())
            out.push_back(std::move(n));
        b = e + 1;
    }
    return out;
}

std::vector<Variant> TDataSet::FieldValues(std::string_view names) const {
    std::vector<Variant> out;
    for (const auto& n : SplitNames(names)) out.push_back(FieldByName(n)->AsVariant());
    return out;
}

// ---------------------------------------------------------------------------
// Events to controls

void TDataSet::DataEvent(TDataEvent event, TField* field, int info) {
    // Handlers may add or remove sources during the round. It therefore walks a copy and skips
    // those removed meanwhile; one just added waits for the next event.
    Impl& I = *impl_;
    if (disableCount_ == 0) {
        for (TDataSource* s : std::vector<TDataSource*>(I.Sources)) {
            if (std::find(I.Sources.begin(), I.Sources.end(), s) == I.Sources.end())
                continue;
            s->DataEvent(event, field, info);
        }
    } else if ((event == TDataEvent::deUpdateState && state_ == TDataSetState::dsInactive) ||
               event == TDataEvent::deLayoutChange) {
        // Events are dropped while the controls are disabled, but a closing or a layout change is
        // remembered, so that EnableControls sends deLayoutChange instead of the plain data
        // change.
        I.EnableEvent = TDataEvent::deLayoutChange;
    }
}

void TDataSet::SetState(TDataSetState state) {
    if (state_ == state)
        return;
    state_ = state;
    if (!IsEditState(state))
        modified_ = false;
    DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::AddDataSource(TDataSource* source) {
    impl_->Sources.push_back(source);
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    auto& v = impl_->Sources;
    v.erase(std::remove(v.begin(), v.end(), source), v.end());
}

void TDataSet::FieldFocus(TField* field) {
    DataEvent(TDataEvent::deFocusControl, field);
}

// Calls nest: only the first one records the state, and only the matching last EnableControls
// sends events.
void TDataSet::DisableControls() {
    if (disableCount_++ == 0) {
        impl_->DisableState = state_;
        impl_->EnableEvent = TDataEvent::deDataSetChange;
    }
}

void TDataSet::EnableControls() {
    if (disableCount_ == 0)
        return;
    if (--disableCount_ == 0) {
        // The state event goes out only if the state differs at the end. A data set closed and
        // reopened in between therefore sends none, but its controls still get the layout change
        // that DataEvent remembered.
        if (impl_->DisableState != state_)
            DataEvent(TDataEvent::deUpdateState);
        if (impl_->DisableState != TDataSetState::dsInactive && state_ != TDataSetState::dsInactive)
            DataEvent(impl_->EnableEvent);
    }
}

// ---------------------------------------------------------------------------
// Field values

// Not const: a calculated field runs OnCalcFields, in the dsCalcFields state,
// when its row's values are not at hand.
Variant TDataSet::ReadField(const TField* field) {
    Impl& I = *impl_;
    if (state_ == TDataSetState::dsInactive)
        throw EDatabaseError(
            Prefix(this) +
            "Não é possível realizar esta operação com o conjunto de dados fechado (campo '" +
            field->FieldName() + "')");
    const size_t d = static_cast<size_t>(field->dataIndex_);
    // Which row: the one being calculated, one a control asked for, the row
    // being edited, or the current one.
    bool editRow = false;
    uint32_t id = kNone;
    // Within OnCalcFields reads are bound to CalcRow, wherever the cursor is. A calculated field
    // answers the value assigned so far, which also keeps the handler from starting itself again.
    if (state_ == TDataSetState::dsCalcFields) {
        if (I.CalcRow == Impl::kEditRow)
            editRow = true;
        else
            id = static_cast<uint32_t>(I.CalcRow);
        if (field->Calculated())
            return I.Calc[d];
    } else {
        int row = I.ReadRow >= 0 ? I.ReadRow : DisplayRowIndex();
        if (row < 0)
            return Variant();
        bool editing = IsEditState(state_);
        if (editing && row == DisplayRowIndex())
            editRow = true;
        else {
            // The row being inserted has a display place that the view lacks. With InsertView 2,
            // display rows 0 and 1 are view rows 0 and 1, row 2 is the buffer, and row 3 is view
            // row 2.
            int v = row;
            if (state_ == TDataSetState::dsInsert && row > I.InsertView)
                --v;
            if (v < 0 || v >= I.ViewSize())
                return Variant();
            id = I.ViewId(v);
        }
        if (field->Calculated()) {
            uint64_t key = editRow ? Impl::kEditRow : id;
            if (!I.CalcValid || I.CalcKey != key) {
                // Values start as null, and remain so without a handler. In the dsCalcFields state
                // the handler's reads go to the row in CalcRow and its writes to Calc, so it works
                // for rows that are not current.
                I.Calc.assign(I.CalcFields.size(), Variant());
                I.CalcKey = key;
                I.CalcValid = true;
                if (OnCalcFields) {
                    TDataSetState saved = state_;
                    uint64_t savedRow = I.CalcRow;
                    state_ = TDataSetState::dsCalcFields;
                    I.CalcRow = key;
                    try {
                        OnCalcFields(this);
                    } catch (...) {
                        // Otherwise the data set would be stuck in dsCalcFields. The half-filled
                        // values are marked invalid, so the next read runs the handler again.
                        state_ = saved;
                        I.CalcRow = savedRow;
                        I.CalcValid = false;
                        throw;
                    }
                    state_ = saved;
                    I.CalcRow = savedRow;
                }
            }
            return I.Calc[d];
        }
    }
    if (editRow)
        return I.Shown(d, I.Buf[d]);
    return I.Shown(d, I.StoredValue(I.Stored(id), d));
}

// In dsCalcFields only calculated fields can be written, and they go to Calc. Otherwise the data
// set must be in edit or insert, and data fields go to Buf, where they wait for Post or Cancel.
void TDataSet::WriteField(TField* field, const Variant& value) {
    Impl& I = *impl_;
    const size_t d = static_cast<size_t>(field->dataIndex_);
    if (state_ == TDataSetState::dsCalcFields) {
        if (!field->Calculated())
            throw EDatabaseError(Prefix(this) + "O campo '" + field->FieldName() +
                                 "' não pode ser alterado durante o cálculo dos campos calculados");
        I.Calc[d] = value;
        return;
    }
    if (!IsEditState(state_))
        throw EDatabaseError(Prefix(this) +
                             "O conjunto de dados não está em edição nem em inclusão (campo '" +
                             field->FieldName() + "')");
    if (field->ReadOnly)
        throw EDatabaseError(Prefix(this) + "O campo '" + field->FieldName() +
                             "' não pode ser alterado");
    // Runs before the buffer is touched, so a handler that throws keeps the value out.
    if (field->OnValidate)
        field->OnValidate(field);
    if (field->Calculated()) {
        if (I.CalcValid && I.CalcKey == Impl::kEditRow)
            I.Calc[d] = value;
    } else {
        I.Buf[d] = value;
        modified_ = true;
        // Calculated values may depend on the field just written, so the next read works them out
        // afresh.
        I.CalcValid = false;
    }
    DataEvent(TDataEvent::deFieldChange, field);
    if (field->OnChange)
        field->OnChange(field);
}

// Answers the value at the last load or merge, not the one before the latest post: a cell loaded
// as 1 and posted as 2, then 3, gives 1. A row without a logged change gives its stored value, an
// inserted row null.
Variant TDataSet::ReadOldValue(const TField* field) const {
    const Impl& I = *impl_;
    if (field->Calculated() || state_ == TDataSetState::dsInactive)
        return Variant();
    const size_t d = static_cast<size_t>(field->dataIndex_);
    if (state_ == TDataSetState::dsInsert)
        return Variant();
    int row = DisplayRowIndex();
    if (row < 0)
        return Variant();
    uint32_t id = I.ViewId(row);
    if (const TChangeLog::TEntry* e = I.Log.Find(id)) {
        return e->Inserted() ? Variant() : I.Shown(d, I.StoredValue(e->Orig, d));
    }
    return I.Shown(d, I.StoredValue(I.Stored(id), d));
}

// ---------------------------------------------------------------------------
// Opening and closing

void TDataSet::SetActive(bool active) {
    if (active)
        Open();
    else
        Close();
}

void TDataSet::Open() {
    if (Active())
        return;
    if (BeforeOpen)
        BeforeOpen(this);
    Impl& I = *impl_;
    if (!I.Store) {
        // Opened without rows: empty, ready for rows added in code.
        I.BaseCol.assign(I.DataFields.size(), -1);
    }
    I.Cur = -1;
    bof_ = true;
    eof_ = true;
    // Set directly, so nothing is announced while the first row is being worked out. The old state
    // is put back afterwards because SetState ignores an equal state and would tell no one.
    state_ = TDataSetState::dsBrowse;
    I.Changed();
    if (I.ViewSize() > 0) {
        I.Cur = 0;
        eof_ = false;
    }
    // The state change reaches the controls only now, with the first row
    // current.
    state_ = TDataSetState::dsInactive;
    SetState(TDataSetState::dsBrowse);
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterOpen)
        AfterOpen(this);
    if (!IsEmpty() && AfterScroll)
        AfterScroll(this);
}

void TDataSet::Close() {
    if (!Active())
        return;
    if (BeforeClose)
        BeforeClose(this);
    // An edit still pending here is lost, not posted. The rows go only after the state change, so
    // the controls hear of the closing before the rows vanish.
    impl_->Buf.clear();
    SetState(TDataSetState::dsInactive);
    impl_->ResetRows();
    bof_ = eof_ = true;
    if (AfterClose)
        AfterClose(this);
}

// Replaces the rows by those of the packet, which is shared and not copied. Columns are matched by
// name, so their order is free and surplus ones are ignored. The data set ends up open, after
// being closed first if need be.
void TDataSet::LoadRows(std::shared_ptr<const TDataPacket> packet) {
    if (!packet)
        throw EPacketError(Prefix(this) + "Nenhum pacote de dados para carregar");
    Impl& I = *impl_;
    const TPacketStore& store = TPacketAccess::Of(*packet);
    // Every check first: a refused packet leaves the data set as it was.
    std::vector<int> cols(I.DataFields.size(), -1);
    for (size_t d = 0; d < I.DataFields.size(); ++d) {
        const TField* f = I.DataFields[d];
        int c = packet->FieldIndex(f->FieldName());
        if (c < 0)
            throw EPacketError(Prefix(this) + "Campo '" + f->FieldName() +
                               "' não encontrado no pacote de dados");
        const TPacketField& pf = store.Fields[static_cast<size_t>(c)];
        if (!TypesCompatible(f->DataType(), pf.Type))
            throw EPacketError(Prefix(this) + "O campo '" + f->FieldName() + "' é " +
                               FieldTypeWireName(f->DataType()) + ", mas o pacote de dados traz " +
                               FieldTypeWireName(pf.Type));
        // A packet column wider than the field is taken when its texts fit.
        if ((pf.Type == TFieldType::String || pf.Type == TFieldType::FixedChar) && f->Size() > 0 &&
            (pf.Size == 0 || pf.Size > f->Size())) {
            const TPacketColumn& col = store.Columns[static_cast<size_t>(c)];
            for (size_t r = 0; r < store.Rows; ++r) {
                std::string_view t = col.Text(r);
                // Bytes are compared first because that is cheap and a text never has fewer bytes
                // than characters. For size 4, a text of 6 bytes but 4 characters passes, while
                // one of 5 characters is refused.
                if (t.size() > static_cast<size_t>(f->Size()) &&
                    Utf8Length(t) > static_cast<size_t>(f->Size()))
                    throw EPacketError(Prefix(this) + "Campo '" + f->FieldName() + "', linha " +
                                       std::to_string(r + 1) + ": texto com mais de " +
                                       std::to_string(f->Size()) + " caracteres");
            }
        }
        cols[d] = c;
    }
    if (store.Rows >= kLocal)
        throw EPacketError(Prefix(this) + "O pacote de dados tem linhas demais");
    Close();
    // Needed besides Close, which does nothing on a data set that is already closed.
    I.ResetRows();
    I.Base = std::move(packet);
    I.Store = &TPacketAccess::Of(*I.Base);
    I.BaseCol = std::move(cols);
    I.BaseRows = static_cast<uint32_t>(store.Rows);
    // A packet of 3 rows gives ids 0, 1 and 2, and the first row inserted later gets id 3.
    I.NextId = I.BaseRows;
    I.Order.resize(I.BaseRows);
    for (uint32_t i = 0; i < I.BaseRows; ++i) I.Order[i] = i;
    Open();
}

// ---------------------------------------------------------------------------
// Navigation

int TDataSet::RecordCount() const {
    if (!Active())
        return 0;
    return impl_->ViewSize();
}

// Counts from 1 among the rows that pass the filter; 0 means closed or without a current row.
// During an insert it tells where the new row shows.
int TDataSet::RecNo() const {
    if (!Active())
        return 0;
    if (state_ == TDataSetState::dsInsert)
        return impl_->InsertView + 1;
    return impl_->Cur + 1;
}

// Becomes a relative move: from row 3, asking for 7 is MoveBy(4). A number beyond either end stops
// at that end instead of failing.
void TDataSet::SetRecNo(int recNo) {
    MoveBy(recNo - RecNo());
}

static void CheckActive(const TDataSet* ds) {
    if (!ds->Active())
        throw EDatabaseError(
            Prefix(ds) + "Não é possível realizar esta operação com o conjunto de dados fechado");
}

// The end of every move to a row found by its caller (First, Last,
// GotoBookmark, Locate): the cursor on view row `row` (-1: none), the
// controls redrawn, AfterScroll. REQUIRES: the caller has run BeforeScroll.
void TDataSet::MoveTo(int row, bool bof, bool eof) {
    Impl& I = *impl_;
    I.Cur = row;
    I.CalcValid = false;
    bof_ = bof;
    eof_ = eof;
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::First() {
    CheckActive(this);
    CheckBrowseMode();
    if (BeforeScroll)
        BeforeScroll(this);
    const int n = impl_->ViewSize();
    MoveTo(n > 0 ? 0 : -1, true, n == 0);
}

void TDataSet::Last() {
    CheckActive(this);
    CheckBrowseMode();
    if (BeforeScroll)
        BeforeScroll(this);
    const int n = impl_->ViewSize();
    MoveTo(n - 1, n == 0, true);
}

void TDataSet::Next() {
    MoveBy(1);
}

void TDataSet::Prior() {
    MoveBy(-1);
}

// Returns the rows really moved. With 10 rows and the cursor on 7, MoveBy(5) stops at 9, sets eof_
// and returns 2, while MoveBy(-9) stops at 0, sets bof_ and returns -7. Landing exactly on the
// last row does not set eof_; only an attempt to pass it does.
int TDataSet::MoveBy(int distance) {
    CheckActive(this);
    CheckBrowseMode();
    Impl& I = *impl_;
    int moved = 0;
    if (BeforeScroll)
        BeforeScroll(this);
    // Once the flag for that end is set there is no move and no data event, though BeforeScroll
    // and AfterScroll still run.
    if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
        bof_ = eof_ = false;
        int n = I.ViewSize();
        int target = I.Cur + distance;
        if (target >= n) {
            target = n - 1;
            eof_ = true;
        }
        if (target < 0) {
            target = n > 0 ? 0 : -1;
            bof_ = true;
        }
        if (n == 0)
            bof_ = eof_ = true;
        moved = target - I.Cur;
        I.Cur = target;
        I.CalcValid = false;
        DataEvent(TDataEvent::deDataSetScroll, nullptr, moved);
    }
    if (AfterScroll)
        AfterScroll(this);
    return moved;
}

// A row being inserted has no id until it is posted, so an insert gives an empty bookmark. Unlike
// a row number, the id holds when other rows come or go.
TBookmark TDataSet::GetBookmark() const {
    const Impl& I = *impl_;
    if (!Active() || state_ == TDataSetState::dsInsert || I.Cur < 0)
        return {};
    return {I.Generation, I.ViewId(I.Cur)};
}

bool TDataSet::BookmarkValid(const TBookmark& b) const {
    const Impl& I = *impl_;
    return Active() && !b.IsNull() && b.Generation == I.Generation && I.ViewOfId(b.Row) >= 0;
}

void TDataSet::GotoBookmark(const TBookmark& b) {
    CheckActive(this);
    // The pending edit is settled before the lookup, since a post can add a row or change which
    // rows pass the filter.
    CheckBrowseMode();
    Impl& I = *impl_;
    int v = b.Generation == I.Generation ? I.ViewOfId(b.Row) : -1;
    if (v < 0)
        throw EDatabaseError(Prefix(this) + "Registro não encontrado");
    if (BeforeScroll)
        BeforeScroll(this);
    MoveTo(v, false, false);
}

bool TDataSet::Locate(std::string_view keyFields, const Variant& keyValue, TLocateOptions options) {
    return Locate(keyFields, std::vector<Variant>{keyValue}, options);
}

bool TDataSet::Locate(std::string_view keyFields, const std::vector<Variant>& keyValues,
                      TLocateOptions options) {
    CheckActive(this);
    CheckBrowseMode();
    Impl& I = *impl_;
    auto names = SplitNames(keyFields);
    if (names.empty() || names.size() != keyValues.size())
        throw EDatabaseError(Prefix(this) + "Locate: " + std::to_string(names.size()) +
                             " campos para " + std::to_string(keyValues.size()) + " valores");
    struct TKey {
        TField* Field;
        TValueView Value;
        bool Calc;
    };
    std::vector<TKey> keys;
    for (size_t k = 0; k < names.size(); ++k) {
        TField* f = FieldByName(names[k]);
        TKey key{f, {}, f->Calculated()};
        const Variant& v = keyValues[k];
        if (v.IsNull())
            key.Value.Kind = TValueView::TKind::Null;
        else {
            switch (f->DataType()) {
                case TFieldType::String:
                case TFieldType::FixedChar:
                    key.Value.Kind = TValueView::TKind::Text;
                    key.Value.Own = v.AsString();
                    break;
                case TFieldType::Boolean:
                    key.Value.Kind = TValueView::TKind::Boolean;
                    key.Value.Bool = v.AsBoolean();
                    break;
                default:
                    key.Value.Kind = TValueView::TKind::Number;
                    key.Value.Number =
                        f->DataType() == TFieldType::DateTime ? v.AsDateTime().Val : v.AsFloat();
            }
        }
        keys.push_back(std::move(key));
    }
    // Done only once the keys have reached their final place: Text is a view into Own, and moving
    // a short string moves its characters, which would leave the view on the old object.
    for (auto& k : keys) k.Value.Text = k.Value.Own;
    const bool ci = options.Has(loCaseInsensitive);
    const bool partial = options.Has(loPartialKey);
    if (BeforeScroll)
        BeforeScroll(this);
    int found = -1;
    TValueView cell;
    const int n = I.ViewSize();
    // Starts at the first view row, wherever the cursor is, and stops at the first match. Rows
    // hidden by the filter are not found.
    for (int v = 0; v < n && found < 0; ++v) {
        uint32_t ref = I.Stored(I.ViewId(v));
        bool all = true;
        for (const TKey& k : keys) {
            if (k.Calc) {
                // Calculated keys are read through the field on that row.
                I.ReadRow = v;
                Variant val;
                try {
                    val = k.Field->AsVariant();
                } catch (...) {
                    // A ReadRow left behind would make later field reads answer from this row
                    // instead of the current one.
                    I.ReadRow = -1;
                    throw;
                }
                I.ReadRow = -1;
                cell = TValueView();
                if (!val.IsNull()) {
                    cell.Kind = TValueView::TKind::Text;
                    cell.Own = val.AsString();
                    cell.Text = cell.Own;
                }
            } else {
                I.ReadView(ref, static_cast<size_t>(k.Field->dataIndex_), cell);
            }
            bool eq;
            // A null key matches null cells and nothing else, so null and an empty text are kept
            // apart.
            if (k.Value.Kind == TValueView::TKind::Null || cell.Kind == TValueView::TKind::Null) {
                eq = k.Value.Kind == cell.Kind;
            } else if (k.Value.Kind == TValueView::TKind::Text) {
                std::string_view t = cell.Text;
                // In an exact match trailing blanks carry no meaning for fixed-length text: a cell
                // AB matches the key AB with or without blanks after it.
                if (k.Field->DataType() == TFieldType::FixedChar)
                    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
                std::string_view key = k.Value.Text;
                if (k.Field->DataType() == TFieldType::FixedChar && !partial)
                    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
                eq = partial ? StartsWithText(t, key, ci) : CompareValueText(t, key, ci) == 0;
            } else if (k.Value.Kind == TValueView::TKind::Boolean) {
                eq = cell.Kind == TValueView::TKind::Boolean && cell.Bool == k.Value.Bool;
            } else {
                eq = cell.Kind == TValueView::TKind::Number && cell.Number == k.Value.Number;
            }
            if (!eq) {
                all = false;
                break;
            }
        }
        if (all)
            found = v;
    }
    if (found < 0)
        return false;
    MoveTo(found, false, false);
    return true;
}

// ---------------------------------------------------------------------------
// Editing

void TDataSet::UpdateRecord() {
    if (!IsEditState(state_))
        throw EDatabaseError(Prefix(this) +
                             "O conjunto de dados não está em edição nem em inclusão");
    DataEvent(TDataEvent::deUpdateRecord);
}

// Settles a pending edit before the cursor moves or the rows change. UpdateRecord has to come
// before the test of modified_, since a control may hand over its text only then. An untouched
// edit or insert is cancelled and leaves no trace.
void TDataSet::CheckBrowseMode() {
    CheckActive(this);
    DataEvent(TDataEvent::deCheckBrowseMode);
    if (IsEditState(state_)) {
        UpdateRecord();
        if (modified_)
            Post();
        else
            Cancel();
    }
}

static void CheckCanModify(const TDataSet* ds) {
    if (!ds->CanModify())
        throw EDatabaseError(Prefix(ds) +
                             "Não é possível alterar um conjunto de dados somente leitura");
}

// Works on a copy of the stored row, so Cancel has no row content to undo. An empty data set has
// no row to edit, so an insert is started instead.
void TDataSet::Edit() {
    if (IsEditState(state_))
        return;
    CheckActive(this);
    if (IsEmpty()) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify(this);
    if (BeforeEdit)
        BeforeEdit(this);
    Impl& I = *impl_;
    I.Buf = I.StoredRow(I.Stored(I.ViewId(I.Cur)));
    I.CalcValid = false;
    modified_ = false;
    SetState(TDataSetState::dsEdit);
    // A state-change handler may have ended the edit already.
    if (state_ != TDataSetState::dsEdit)
        return;
    DataEvent(TDataEvent::deRecordChange);
    if (AfterEdit)
        AfterEdit(this);
}

void TDataSet::Insert() {
    BeginInsert(false);
}

void TDataSet::Append() {
    BeginInsert(true);
}

// Insert puts the new row before the current one; Append puts it after the
// last row and leaves the data set at its end.
void TDataSet::BeginInsert(bool append) {
    CheckActive(this);
    CheckBrowseMode();
    CheckCanModify(this);
    Impl& I = *impl_;
    if (BeforeInsert)
        BeforeInsert(this);
    if (BeforeScroll)
        BeforeScroll(this);
    // InsertPos is a place in Order, InsertView one among the visible rows. With a filter showing
    // places {0, 3, 5} and the cursor on view row 1, the new row goes to place 3 and shows at 1.
    if (append || I.Cur < 0) {
        I.InsertPos = I.Order.size();
        I.InsertView = I.ViewSize();
    } else {
        I.InsertPos = I.ViewToPos(I.Cur);
        I.InsertView = I.Cur;
    }
    I.SavedCur = I.Cur;
    I.Buf.assign(I.DataFields.size(), Variant());
    I.CalcValid = false;
    SetState(TDataSetState::dsInsert);
    if (state_ != TDataSetState::dsInsert)
        return;
    try {
        if (OnNewRecord)
            OnNewRecord(this);
    } catch (...) {
        // Takes the insert back, so a failing OnNewRecord does not leave the data set in dsInsert
        // with a half-filled row.
        I.Buf.clear();
        I.Cur = I.SavedCur;
        SetState(TDataSetState::dsBrowse);
        DataEvent(TDataEvent::deDataSetChange);
        throw;
    }
    // Values set by OnNewRecord are defaults and do not count as a change, so leaving the new row
    // untouched cancels it.
    modified_ = false;
    if (append)
        eof_ = true;
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterInsert)
        AfterInsert(this);
    if (AfterScroll)
        AfterScroll(this);
}

// Turns the buffer into a stored row and logs the change. BeforePost runs before the check of
// required fields and can still supply a missing value. If that check refuses the post, the data
// set stays in edit or insert with its buffer intact.
void TDataSet::Post() {
    CheckActive(this);
    UpdateRecord();
    DataEvent(TDataEvent::deCheckBrowseMode);
    if (!IsEditState(state_))
        return;  // a control ended the edit
    if (BeforePost)
        BeforePost(this);
    if (!IsEditState(state_))
        return;
    Impl& I = *impl_;
    for (TField* f : I.DataFields)
        if (f->Required && I.Buf[static_cast<size_t>(f->dataIndex_)].IsNull())
            throw EDatabaseError(Prefix(this) + "O campo '" + f->FieldName() +
                                 "' deve ter um valor");
    uint32_t id;
    if (state_ == TDataSetState::dsInsert) {
        // Has to come before the insertion, as the copy must show the order without the new row.
        I.RememberMergedOrder();
        id = I.NextId++;
        uint32_t ref = I.NewLocal(std::move(I.Buf));
        I.Over[id] = ref;
        I.Order.insert(I.Order.begin() + static_cast<ptrdiff_t>(I.InsertPos), id);
        I.Log.Posted(id, kNone, ref);
    } else {
        id = I.ViewId(I.Cur);
        uint32_t old = I.Stored(id);
        // An edit that ends with the values it began with writes no stored row and no log entry.
        // The type is compared too, so a value of another type counts as a change.
        bool same = true;
        for (size_t d = 0; d < I.DataFields.size() && same; ++d)
            same = I.StoredValue(old, d) == I.Buf[d] &&
                   I.StoredValue(old, d).Type() == I.Buf[d].Type();
        if (!same) {
            uint32_t ref = I.NewLocal(std::move(I.Buf));
            I.Over[id] = ref;
            I.Log.Posted(id, old, ref);
        }
    }
    I.Buf.clear();
    I.Changed();
    // The posted row is found again by id because its view row may have changed. If the filter now
    // hides it, the cursor is kept within the view, or becomes -1 when no row is left.
    int v = I.ViewOfId(id);
    if (v < 0)
        v = std::min(I.SavedCur < 0 ? 0 : I.Cur, I.ViewSize() - 1);
    I.Cur = v;
    bof_ = eof_ = false;
    if (I.Cur < 0)
        bof_ = eof_ = true;
    SetState(TDataSetState::dsBrowse);
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterPost)
        AfterPost(this);
}

void TDataSet::Cancel() {
    if (!IsEditState(state_))
        return;
    // The control events and handlers from here on may end the edit themselves, so the state is
    // tested after each; going on would disturb what they left.
    DataEvent(TDataEvent::deCheckBrowseMode);
    if (!IsEditState(state_))
        return;
    if (BeforeCancel)
        BeforeCancel(this);
    if (!IsEditState(state_))
        return;
    // Dropping an inserted row moves to the row it was inserted before: a
    // move, with its scroll events around the cancel's own.
    bool scrolls = state_ == TDataSetState::dsInsert;
    if (scrolls && BeforeScroll)
        BeforeScroll(this);
    if (!IsEditState(state_))
        return;
    Impl& I = *impl_;
    // An insert that was not posted has no entry in Order, so only the cursor has to be put back.
    if (state_ == TDataSetState::dsInsert)
        I.Cur = std::min(I.SavedCur, I.ViewSize() - 1);
    I.Buf.clear();
    I.CalcValid = false;
    SetState(TDataSetState::dsBrowse);
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterCancel)
        AfterCancel(this);
    if (scrolls && AfterScroll)
        AfterScroll(this);
}

// Takes the current row out of Order and logs it. Its stored content and its Over entry stay, so
// LogCancel can bring it back. A row still being inserted is not stored yet, and cancelling is
// enough.
void TDataSet::Delete() {
    CheckActive(this);
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    Impl& I = *impl_;
    if (I.Cur < 0)
        throw EDatabaseError(Prefix(this) +
                             "Não é possível realizar esta operação com o conjunto de dados vazio");
    CheckCanModify(this);
    DataEvent(TDataEvent::deCheckBrowseMode);
    if (BeforeDelete)
        BeforeDelete(this);
    if (BeforeScroll)
        BeforeScroll(this);
    I.RememberMergedOrder();
    size_t pos = I.ViewToPos(I.Cur);
    uint32_t id = I.Order[pos];
    uint32_t old = I.Stored(id);
    I.Order.erase(I.Order.begin() + static_cast<ptrdiff_t>(pos));
    I.Log.Deleted(id, old);
    I.Buf.clear();
    I.Changed();
    int n = I.ViewSize();
    // The cursor keeps its number and so lands on the following row. After deleting row 3 of rows
    // 0 to 3, n is 3 and it falls back to 2; with no rows left it becomes -1.
    if (I.Cur >= n)
        I.Cur = n - 1;
    bof_ = eof_ = n == 0;
    SetState(TDataSetState::dsBrowse);
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterDelete)
        AfterDelete(this);
    if (AfterScroll)
        AfterScroll(this);
}

// ---------------------------------------------------------------------------
// Filter

void TDataSet::SetFilter(std::string text) {
    if (text == filterText_)
        return;
    filterText_ = std::move(text);
    // The old expression belongs to the old text. While the filter is off, the new text is not
    // compiled, so a malformed one is reported only when the filter is switched on.
    impl_->Filter.reset();
    if (filtered_) {
        // Recompiled at once; a malformed text switches the filter off.
        filtered_ = false;
        SetFiltered(true);
    }
}

static std::unique_ptr<TFilterExpr> CompileFilter(const std::vector<TField*>& fields,
                                                  const std::string& text, TFilterOptions options) {
    // Lists the data fields in DataFields order, because TReader takes the index it is given as a
    // place in that list. Calculated fields are not offered to a filter.
    std::vector<TFilterField> ff;
    for (TField* f : fields) ff.push_back({f->FieldName(), f->DataType(), f->Size()});
    return std::make_unique<TFilterExpr>(text, ff, options.Has(foCaseInsensitive),
                                         options.Has(foNoPartialCompare));
}

void TDataSet::SetFiltered(bool filtered) {
    if (filtered == filtered_)
        return;
    if (Active())
        CheckBrowseMode();
    Impl& I = *impl_;
    if (filtered) {
        try {
            I.Filter = CompileFilter(I.DataFields, filterText_, filterOptions_);
        } catch (...) {
            // The filter is still marked as off at this point, so after a malformed text all rows
            // show.
            I.Filter.reset();
            if (Active()) {
                I.Changed();
                First();
            }
            throw;
        }
    }
    filtered_ = filtered;
    I.Changed();
    if (Active())
        First();
}

void TDataSet::SetFilterOptions(TFilterOptions options) {
    if (options == filterOptions_)
        return;
    filterOptions_ = options;
    if (filtered_) {
        // SetFiltered returns at once for an equal value; clearing the flag makes it compile the
        // expression again with the new options.
        filtered_ = false;
        try {
            SetFiltered(true);
        } catch (...) {
            impl_->Changed();
            if (Active())
                First();
            throw;
        }
    }
}

// ---------------------------------------------------------------------------
// Rows for grids

int TDataSet::DisplayRowCount() const {
    if (!Active())
        return 0;
    // The row being inserted counts here, unlike in RecordCount, so that a grid has a line for it.
    return impl_->ViewSize() + (state_ == TDataSetState::dsInsert ? 1 : 0);
}

int TDataSet::DisplayRowIndex() const {
    if (!Active())
        return -1;
    if (state_ == TDataSetState::dsInsert)
        return impl_->InsertView;
    return impl_->Cur;
}

// Reads through the field itself, so calculation and padding apply as for the current row. The
// cursor stays and no scroll event runs; a row out of range gives null.
Variant TDataSet::DisplayRowValue(int row, TField* field) {
    if (row < 0 || row >= DisplayRowCount())
        return Variant();
    Impl& I = *impl_;
    int saved = I.ReadRow;
    I.ReadRow = row;
    try {
        Variant v = field->AsVariant();
        I.ReadRow = saved;
        I.CalcValid = false;
        return v;
    } catch (...) {
        I.ReadRow = saved;
        I.CalcValid = false;
        throw;
    }
}

std::string TDataSet::DisplayRowText(int row, TField* field, bool displayText) {
    if (row < 0 || row >= DisplayRowCount())
        return {};
    Impl& I = *impl_;
    int saved = I.ReadRow;
    I.ReadRow = row;
    try {
        std::string t = displayText ? field->DisplayText() : field->Text();
        I.ReadRow = saved;
        I.CalcValid = false;
        return t;
    } catch (...) {
        I.ReadRow = saved;
        I.CalcValid = false;
        throw;
    }
}

// ---------------------------------------------------------------------------
// Change log

int TDataSet::LogCount() const {
    return impl_->Log.Count();
}

static std::vector<TPacketField> PacketFields(const std::vector<TField*>& fields) {
    std::vector<TPacketField> out;
    out.reserve(fields.size());
    for (const TField* f : fields) out.push_back({f->FieldName(), f->DataType(), f->Size()});
    return out;
}

// Keeps the order in which the rows were first changed. An insert carries only the new row, a
// delete only the old one, an update both in full. A row posted several times appears once, with
// its net change.
std::shared_ptr<const TDeltaPacket> TDataSet::LogPacket() const {
    const Impl& I = *impl_;
    auto delta = std::make_shared<TDeltaPacket>(PacketFields(I.DataFields));
    I.Log.ForEach([&](const TChangeLog::TEntry& e) {
        TDeltaPacket::TChange c;
        if (e.Inserted())
            c.Op = TDeltaPacket::TOp::Insert;
        else if (e.Deleted())
            c.Op = TDeltaPacket::TOp::Delete;
        else
            c.Op = TDeltaPacket::TOp::Update;
        if (!e.Inserted())
            c.Old = I.StoredRow(e.Orig);
        if (!e.Deleted())
            c.New = I.StoredRow(e.Cur);
        delta->Add(std::move(c));
    });
    return delta;
}

// Makes the present rows the new starting point, to which old values and CancelUpdates refer from
// now on. Ids and Generation stay, so bookmarks remain good.
void TDataSet::LogMerge() {
    Impl& I = *impl_;
    if (I.Log.Empty())
        return;
    CheckBrowseMode();
    // Stored rows that no row refers to any more are released.
    std::vector<uint8_t> used(I.Local.size(), 0);
    for (const auto& [id, ref] : I.Over)
        if (ref & kLocal)
            used[ref & ~kLocal] = 1;
    // The slots are emptied but stay in Local, because the references in Over are indexes into it.
    for (size_t i = 0; i < I.Local.size(); ++i)
        if (!used[i])
            std::vector<Variant>().swap(I.Local[i]);
    I.Log.Clear();
    I.MergedOrder.clear();
    I.MergedSame = true;
}

void TDataSet::LogCancel() {
    Impl& I = *impl_;
    if (I.Log.Empty())
        return;
    if (Active()) {
        if (IsEditState(state_))
            Cancel();
    }
    // Remembered by id, since view row numbers change when the order is restored. If this row was
    // itself inserted, it is gone afterwards and the cursor goes to the first row.
    uint32_t keep = I.Cur >= 0 ? I.ViewId(I.Cur) : kNone;
    // Packet row 4 changed since loading has Orig 4, equal to its id, so its Over entry is
    // dropped. If an earlier merge had left it at 0x80000001, that reference is Orig and is put
    // back.
    I.Log.ForEach([&](const TChangeLog::TEntry& e) {
        if (e.Inserted())
            I.Over.erase(e.Id);
        else if (e.Orig == e.Id)
            I.Over.erase(e.Id);  // back to the packet's row
        else
            I.Over[e.Id] = e.Orig;
    });
    // A copy exists only if a row was inserted or deleted; otherwise Order is still right and
    // MergedOrder is empty.
    if (!I.MergedSame)
        I.Order = I.MergedOrder;
    I.MergedOrder.clear();
    I.MergedSame = true;
    I.Log.Clear();
    I.Changed();
    if (Active()) {
        int v = keep == kNone ? -1 : I.ViewOfId(keep);
        I.Cur = v >= 0 ? v : (I.ViewSize() > 0 ? 0 : -1);
        bof_ = eof_ = I.Cur < 0;
        DataEvent(TDataEvent::deDataSetChange);
    }
}

// Packs the rows as last posted, including those the filter hides. Values still in the edit buffer
// are not part of it.
std::shared_ptr<const TDataPacket> TDataSet::RowsPacket() const {
    const Impl& I = *impl_;
    auto p = std::make_shared<TDataPacket>(PacketFields(I.DataFields));
    p->Reserve(I.Order.size());
    for (uint32_t id : I.Order) p->AppendRow(I.StoredRow(I.Stored(id)));
    return p;
}

// ---------------------------------------------------------------------------
// TClientDataSet

void TClientDataSet::SetData(const Variant& data) {
    if (data.IsNull()) {
        Close();
        return;
    }
    if (!data.IsPacket())
        throw EPacketError(Prefix(this) + "Os dados devem ser um pacote de dados, não " +
                           VarTypeName(data.Type()));
    LoadPacket(data.AsPacket());
}

void TClientDataSet::LoadPacket(std::shared_ptr<const TDataPacket> packet) {
    LoadRows(std::move(packet));
}

Variant TClientDataSet::Data() const {
    if (!Active())
        return Variant();
    return Variant(RowsPacket());
}

// Close throws the loaded packet away, so opening again gives a data set without rows, ready for
// inserts.
void TClientDataSet::CreateDataSet() {
    Close();
    Open();
}

// Without changes this is a packet holding none, not null.
Variant TClientDataSet::Delta() const {
    return Variant(LogPacket());
}

void TClientDataSet::MergeChangeLog() {
    LogMerge();
}

void TClientDataSet::CancelUpdates() {
    LogCancel();
}

}  // namespace orcev
