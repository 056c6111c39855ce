// The printed plan as the Qt layout draws it: the report that Imprimir
// plano… hands to the driver (scripted here, against the real server)
// written as a PDF through the same code as the preview, and its text read
// back with pdftotext, under the users' locale.

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include <QFont>
#include <QFontInfo>

#include "golden.h"
#include "labour_rows.h"
#include "qtui/reportprint.h"

namespace orcev::testing {
namespace {

// The text of a PDF file as pdftotext lays it out; pages end with a form
// feed. Empty when the program is missing.
std::string PdfText(const std::string& pdf) {
    const std::string cmd = "pdftotext -layout -enc UTF-8 '" + pdf + "' - 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        if (pclose(p) != 0)
            return {};
    }
    return out;
}

// A copy of the PDF for a person to look at, when the run keeps artifacts.
void KeepArtifact(const std::string& pdf, const std::string& name) {
    if (const char* dir = std::getenv("ORCEV_TEST_ARTIFACTS")) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        std::filesystem::copy_file(pdf, std::filesystem::path(dir) / name,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
}

bool HavePdfToText() {
    return std::system("pdftotext -v >/dev/null 2>&1") == 0;
}

// The page's golden text is laid out in the faces ./orcev deps installs.
bool HaveLiberationSans() {
    return QFontInfo(QFont(QStringLiteral("Liberation Sans"))).family() ==
           QStringLiteral("Liberation Sans");
}

#define ORCEV_NEEDS_PDFTOTEXT()                                                           \
    if (!HavePdfToText())                                                                 \
        GTEST_SKIP() << "pdftotext is missing (poppler-utils; ./orcev deps installs it)"; \
    if (!HaveLiberationSans())                                                            \
    GTEST_SKIP() << "Liberation Sans is missing (fonts-liberation2; ./orcev deps installs it)"

class Print : public LabourRows {
protected:
    // Ctrl+P on the current budget; the report it shows, issued at a fixed
    // time so that the page reads the same every day.
    TReport Plano() {
        EXPECT_TRUE(ui_.Key(w, 'P', ssCtrl)) << ui_.MessagesText();
        if (ui_.Previews().empty())
            return {};
        TReport r = ui_.Previews().back();
        EXPECT_EQ(r.Note.rfind("Emitido em ", 0), 0u) << r.Note;
        r.Note = "Emitido em 04/01/2027 10:00";
        return r;
    }

    void VaiPara(const char* nr) {
        ASSERT_TRUE(ui_.Focus(w->dbgPadrao));
        ASSERT_TRUE(ui_.Do([&] {
            w->cdsDadosOrcamento.Locate("NRORCAEVENTO;NRSEQORCAEVE", {Variant(nr), Variant("01")});
        }));
    }

    TempFolder dir_;
};

TEST_F(Print, TheDemoBudgetsPlanOnOnePage) {
    ORCEV_UNDER_USERS_LOCALE();
    ORCEV_NEEDS_PDFTOTEXT();
    EXPECT_EQ(WriteReportPdf(Plano(), dir_ / "plano.pdf"), 1);
    KeepArtifact(dir_ / "plano.pdf", "plano_0000001001_01.pdf");
    ExpectGolden("plano_0000001001_01.txt", PdfText(dir_ / "plano.pdf"));
}

TEST_F(Print, AnEmptyBudgetPrintsItsHeaderAndSemMaoDeObra) {
    ORCEV_UNDER_USERS_LOCALE();
    ORCEV_NEEDS_PDFTOTEXT();
    VaiPara("0000001003");
    EXPECT_EQ(WriteReportPdf(Plano(), dir_ / "vazio.pdf"), 1);
    ExpectGolden("plano_0000001003_01.txt", PdfText(dir_ / "vazio.pdf"));
}

TEST_F(Print, APlanOfAThousandRowsRunsOverPagesThatEachRepeatTheHeader) {
    ORCEV_UNDER_USERS_LOCALE();
    ORCEV_NEEDS_PDFTOTEXT();
    {
        // 334 labour products in the three shifts of budget 0000001004/01.
        db::Session s(server_->Url());
        db::Transaction tx(s);
        for (int i = 1; i <= 334; ++i) {
            char code[16], arv[16], name[40];
            std::snprintf(code, sizeof code, "%07d", 8000000 + i);
            std::snprintf(arv, sizeof arv, "0201%04d", i);
            std::snprintf(name, sizeof name, "Profissional %03d", i);
            s.Exec(std::string("INSERT INTO PRODUTO VALUES ('") + code + "', '" + arv + "', '" +
                   name + "', '" + code + "', 'PROF', '3', 'MOB')");
            for (int turno = 1; turno <= 3 && (i - 1) * 3 + turno <= 1000; ++turno)
                s.Exec(std::string("INSERT INTO ITORCAMOBRA (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE,"
                                   " NRTURNO, CDPRODUTO, QTPRODMOBRA, VRCOBRMOBRA, VRPAGOMOBRA,"
                                   " VRORIGMOBRAORCA, VRORIGPAGMOBRA, CDGRTOTAPROD, IDMOBRAEXTRA)"
                                   " VALUES ('0001', '0000001004', '01', '") +
                       std::to_string(turno) + "', '" + code + "', " + std::to_string(i % 7 + 1) +
                       ", 150.5, 100.25, 150.5, 100.25, 'MOB', 'N')");
        }
        tx.Commit();
    }
    VaiPara("0000001004");
    ASSERT_EQ(w->cdsConteudoOrcamento.RecordCount(), 1000);
    const int pages = WriteReportPdf(Plano(), dir_ / "longo.pdf");
    KeepArtifact(dir_ / "longo.pdf", "plano_1000_linhas.pdf");
    const std::string text = PdfText(dir_ / "longo.pdf");
    ASSERT_GT(pages, 10);
    std::vector<std::string> page;
    for (size_t at = 0, ff; (ff = text.find('\f', at)) != std::string::npos; at = ff + 1)
        page.push_back(text.substr(at, ff - at));
    ASSERT_EQ(static_cast<int>(page.size()), pages);
    const std::regex header(
        "^ *Plano de Mão de Obra\n *Filial: +0001 - Matriz São Paulo\n *Orçamento: +0000001004 / "
        "01\n *Cliente: +ACME EVENTOS\n *Data do Evento: +18/12/2026\n *Situação:\n"
        " *Emitido em 04/01/2027 10:00\n\n* *Mão de Obra +Descrição da Mão de Obra +Tipo +Quantidade "
        "+Valor cobrado +Valor pago +Margem\n");
    int rows = 0;
    for (int i = 0; i < pages; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        EXPECT_TRUE(std::regex_search(page[i], header, std::regex_constants::match_continuous))
            << page[i].substr(0, 600);
        EXPECT_NE(page[i].find("Página " + std::to_string(i + 1) + " de " + std::to_string(pages)),
                  std::string::npos);
        for (size_t at = 0; (at = page[i].find("02.01.", at)) != std::string::npos; ++at) ++rows;
    }
    EXPECT_EQ(rows, 1000);
    // A shift that goes on over a page says so at the top of the next.
    EXPECT_NE(page[1].find("Turno 1 - Manhã (continuação)"), std::string::npos);
    // Each product once per shift, and the totals at the end.
    EXPECT_NE(page.back().find("Total geral"), std::string::npos);
    EXPECT_NE(text.find("02.01.0334"), std::string::npos);
}

}  // namespace
}  // namespace orcev::testing
