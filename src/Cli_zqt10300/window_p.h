#pragma once

// Small pieces shared by the window's units.

#include <string>
#include <string_view>

#include "contracts/framework.h"

namespace orcev::Cli_zqt10300 {

// The busy animation over the host's main window for the span of a few
// server calls: shown by the constructor, hidden by Hide or, on every way
// out, by the destructor.
class TAvi {
public:
    explicit TAvi(int kind, const std::string& text = {}) { ActiveShowAvi(nullptr, kind, text); }
    ~TAvi() { Hide(); }
    TAvi(const TAvi&) = delete;
    TAvi& operator=(const TAvi&) = delete;

    void Hide() {
        if (shown_) {
            shown_ = false;
            DeactiveShowAvi();
        }
    }

private:
    bool shown_ = true;
};

// The data set's controls hear nothing while a few fields of its row are
// written in turn, and one change when it ends: the grid follows the row
// once, not once per field.
class TControlsOff {
public:
    explicit TControlsOff(TDataSet& ds) : ds_(ds) { ds_.DisableControls(); }
    ~TControlsOff() { ds_.EnableControls(); }
    TControlsOff(const TControlsOff&) = delete;
    TControlsOff& operator=(const TControlsOff&) = delete;

private:
    TDataSet& ds_;
};

inline bool Editing(TDataSetState s) {
    return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

// The text of a field of the current row; a list that is closed or has no
// current row gives the empty text.
inline std::string RowText(const TDataSet& ds, std::string_view field) {
    if (!ds.Active() || ds.IsEmpty())
        return {};
    return ds.FieldByName(field)->AsString();
}

}  // namespace orcev::Cli_zqt10300
