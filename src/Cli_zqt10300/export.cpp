// The labour lists outside the window: Exportar… writes the list the user
// works on (the grid that last had the focus, as the navigator and the
// base commands follow it) to a CSV file, Imprimir plano… shows the print
// preview of the current budget's labour plan.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Cli_zqt10300/frmmanutencaoobra.h"
#include "Cli_zqt10300/plano.h"
#include "Cli_zqt10300/window_p.h"
#include "forms/dialogs.h"
#include "framework/options.h"

namespace orcev::Cli_zqt10300 {

namespace {

// The user's own options of the window: the folder of the last export.
constexpr const char* kTela = "ZQT10300";
constexpr const char* kPasta = "PastaExportacao";

std::string PastaExportacao() {
    TOptionList o;
    try {
        LoadOptions(kTela, o);
    } catch (const Exception&) {
        // A damaged options file costs the user the remembered folder only.
    }
    std::string pasta = o.Value(kPasta);
    std::error_code ec;
    if (!pasta.empty() && std::filesystem::is_directory(pasta, ec))
        return pasta;
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

void GuardaPasta(const std::string& arquivo) {
    TOptionList o;
    try {
        LoadOptions(kTela, o);
        o.SetValue(kPasta, std::filesystem::path(arquivo).parent_path().string());
        SaveOptions(kTela, o);
    } catch (const Exception&) {
        // The file is written; the folder is only remembered for the next
        // time.
    }
}

void Grava(const std::string& arquivo, const std::string& texto) {
    std::ofstream out(arquivo, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(texto.data(), static_cast<std::streamsize>(texto.size()));
    if (out)
        out.close();
    if (!out) {
        const int err = errno;
        MensErro("Não foi possível gravar o arquivo \"" + arquivo + "\"" +
                 (err ? std::string(": ") + std::strerror(err) : std::string()) + ".");
    }
}

std::string SemBrancos(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

void TfrmManutencaoObra::mnuExportarClick(TObject*) {
    PostaPendente();
    const bool maoObra = dtsPadrao->DataSet() == &cdsConteudoOrcamento;
    TDBGrid* grid = maoObra ? dbgMaoObra : dbgPadrao;
    TDataSet& ds = maoObra ? static_cast<TDataSet&>(cdsConteudoOrcamento) : cdsDadosOrcamento;
    if (!ds.Active())
        MensErro(Texto("SEM_REGISTROS"));

    TSaveDialog dlg(nullptr);
    const std::string filial = SemBrancos(medCdFilial->Text());
    if (maoObra) {
        const std::string nr = RowText(cdsDadosOrcamento, "NRORCAEVENTO");
        const std::string seq = SemBrancos(RowText(cdsDadosOrcamento, "NRSEQORCAEVE"));
        dlg.SetTitle("Exportar a mão de obra do orçamento " + nr + " / " + seq);
        dlg.SetFileName("mao_obra_" + filial + "_" + nr + "_" + seq + ".csv");
    } else {
        dlg.SetTitle("Exportar os orçamentos da filial " + filial);
        dlg.SetFileName("orcamentos_" + filial + ".csv");
    }
    dlg.SetInitialDir(PastaExportacao());
    dlg.SetFilter("Arquivos CSV (*.csv)|*.csv|Todos os arquivos|*");
    dlg.SetDefaultExt("csv");
    if (!dlg.Execute())
        return;

    std::string texto;
    if (maoObra) {
        texto = GridCsv(*grid, ColunasValoresMaoObra(cdsConteudoOrcamento));
    } else {
        // The list's packet has no values: the server sums each budget's
        // labour for the same filter.
        Variant valores;
        {
            TAvi avi(6, msgPadrao->Msg("Verif_Server"));
            valores = CheckResultServ(
                netManuObra->AppServer().Call("GetValoresOrcamento", ArgsOrcamentos()), true, 0);
        }
        texto = GridCsv(*grid, ColunasValoresOrcamento(cdsDadosOrcamento, *valores.AsPacket()));
    }
    Grava(dlg.FileName(), texto);
    GuardaPasta(dlg.FileName());
}

void TfrmManutencaoObra::mnuImprimirPlanoClick(TObject*) {
    PostaPendente();
    if (!cdsDadosOrcamento.Active() || cdsDadosOrcamento.IsEmpty())
        MensErro(Texto("SEM_REGISTROS"));
    const TPlanoMaoObra plano = MontaPlano(medCdFilial->Text(), edtNmFilial->Text(),
                                           cdsDadosOrcamento, cdsConteudoOrcamento);
    TReport relatorio = RelatorioPlano(plano, Now());
    relatorio.Folder = PastaExportacao();
    PreviewReport(relatorio);
}

}  // namespace orcev::Cli_zqt10300
