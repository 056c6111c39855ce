#pragma once

// Playing the filter dialog in module tests: opening it as the window's
// filter command does, and answering the list searches it opens.

#include <functional>
#include <string>
#include <vector>

#include "support/module/module_test.h"

namespace orcev::testing {

// REQUIRES: Base opens the maintenance window (WindowTest, ScriptedWindowTest).
template <class Base>
class FilterDialogTest : public Base {
protected:
    using TDialog = Cli_zqt10301::TfrmFiltroManuOrca;

    // Opens the dialog and plays `script` in it; the script ends it. Answers
    // whether the action that opened it ran to its end.
    bool Open(std::function<void(TDialog& d)> script) {
        this->ui_.OnModal("frmFiltroManuOrca",
                          [script](TForm* f) { script(*static_cast<TDialog*>(f)); });
        return this->ui_.Do([] { Cli_zqt10301::CriaFiltroEnco(); });
    }

    // The next list search: marks the rows found by typing each text into
    // its filter box (Ctrl+Space), then confirms with Enter. `seen` receives
    // the list's rows before any filter, one line each, the listed columns
    // joined by " | ".
    void PickInList(std::vector<std::string> texts, std::vector<std::string>* seen = nullptr) {
        this->ui_.OnModal("frmPesquisaLista", [this, texts, seen](TForm* f) {
            auto* p = static_cast<TfrmPesquisa*>(f);
            if (seen)
                *seen = Rows(*p->Lista());
            for (const std::string& t : texts) {
                this->ui_.Fill(p->edtFiltro, t);
                this->ui_.Key(p, VK_SPACE, ssCtrl);
            }
            this->ui_.Key(p, VK_RETURN);
        });
    }

    static std::vector<std::string> Rows(TDataSet& ds) {
        std::vector<std::string> out;
        for (int r = 0; r < ds.DisplayRowCount(); ++r) {
            std::string line;
            for (int c = 0; c < ds.FieldCount(); ++c) {
                if (!ds.Field(c)->Visible())
                    continue;
                line += (line.empty() ? "" : " | ") + ds.DisplayRowText(r, ds.Field(c), true);
            }
            out.push_back(line);
        }
        return out;
    }

    // The budgets the window lists now, "number/sequence" each.
    std::string Budgets() const {
        TClientDataSet& ds = this->w->cdsDadosOrcamento;
        if (!ds.Active())
            return "closed";
        std::string s;
        for (int r = 0; r < ds.DisplayRowCount(); ++r)
            s += (s.empty() ? "" : " ") +
                 ds.DisplayRowText(r, ds.FieldByName("NRORCAEVENTO"), false) + "/" +
                 ds.DisplayRowText(r, ds.FieldByName("NRSEQORCAEVE"), false);
        return s;
    }
};

}  // namespace orcev::testing
