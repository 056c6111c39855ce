#pragma once

// The common file dialogs. The driver shows them (TUIDriver::ExecuteSaveDialog):
// the Qt driver as its file dialog, the scripted driver as a test says.

#include <string>

#include "forms/component.h"

namespace orcev {

// Asks the user for the name of a file to write.
//     TSaveDialog dlg(nullptr);
//     dlg.SetTitle("Exportar");
//     dlg.SetInitialDir(folder);
//     dlg.SetFileName("orcamentos.csv");
//     dlg.SetFilter("Arquivos CSV (*.csv)|*.csv|Todos os arquivos|*");
//     dlg.SetDefaultExt("csv");
//     if (dlg.Execute()) Write(dlg.FileName());
class TSaveDialog : public TComponent {
public:
    explicit TSaveDialog(TComponent* owner) : TComponent(owner) {}

    const std::string& Title() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }
    // The folder the dialog opens in; empty: the driver's choice.
    const std::string& InitialDir() const { return initialDir_; }
    void SetInitialDir(std::string dir) { initialDir_ = std::move(dir); }
    // The name proposed (no folder: in InitialDir); after Execute answered
    // true, the whole path the user chose.
    const std::string& FileName() const { return fileName_; }
    void SetFileName(std::string name) { fileName_ = std::move(name); }
    // Pairs of a description and its patterns, each part ended by "|":
    // "Arquivos CSV (*.csv)|*.csv|Todos os arquivos|*".
    const std::string& Filter() const { return filter_; }
    void SetFilter(std::string filter) { filter_ = std::move(filter); }
    // Added (after a ".") to a chosen name that has no extension.
    const std::string& DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(std::string ext) { defaultExt_ = std::move(ext); }

    // Shows the dialog; true when the user chose a file (FileName holds its
    // path, the default extension added where the name had none, and an
    // existing file's replacement confirmed), false when cancelled. Without
    // a driver: false.
    bool Execute();

private:
    std::string title_, initialDir_, fileName_, filter_, defaultExt_;
};

}  // namespace orcev

namespace orcev {

struct TReport;

// The print preview of a report (TUIDriver::PreviewReport); without a
// driver, nothing.
void PreviewReport(const TReport& report);

}  // namespace orcev
