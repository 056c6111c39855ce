/*
 * Fills a database with invented event budgets, inside one transaction and from one seeded
 * generator, so the order of the draws decides the data. FillDemo first inserts the branches,
 * shifts, sellers, customers, event types, products and prices, then the budgets that refer to
 * them by code. Rows are gathered as parallel vectors, one per column, which InsertRows writes
 * through COPY on PostgreSQL or a prepared INSERT otherwise. The prices also stay in memory, where
 * the budget loop looks them up. Budgets and their dependent rows go out in batches, while ids and
 * totals run on across them.
 */
#include "server/demo.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "db/statement.h"
#include "rtl/datetime.h"
#include "rtl/formats.h"

namespace orcev::server {

namespace {

// splitmix64: the same numbers on every platform and library, unlike the
// standard distributions.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}
    uint64_t Next() {
        // The state moves by a fixed step and the lines below mix a copy of it. One call more or
        // less anywhere therefore shifts all the draws that follow.
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // REQUIRES: n > 0. The remainder gives 0 to n - 1.
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    // Both ends are included: Between(2, 5) adds Below(4), which is 0 to 3, to 2.
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
    // Below(100) gives 0 to 99, so Chance(60) holds for the 60 values 0 to 59.
    bool Chance(int percent) { return Below(100) < percent; }
    template <class T, size_t N>
    const T& Pick(const std::array<T, N>& a) {
        return a[static_cast<size_t>(Below(static_cast<int>(N)))];
    }

private:
    uint64_t s_;
};

std::string Pad(long long n, int width) {
    // Zeros fill up to the width, so Pad(7, 4) is "0007"; a number with more digits than the width
    // keeps them all.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, n);
    return buf;
}

const std::array<const char*, 40> kFirstNames = {
    "Ana",     "Maria",   "Juliana",  "Fernanda", "Patrícia", "Camila",  "Beatriz",  "Larissa",
    "Aline",   "Letícia", "Gabriela", "Vanessa",  "Renata",   "Cláudia", "Simone",   "Luciana",
    "Tatiana", "Débora",  "Mônica",   "Sônia",    "João",     "José",    "Carlos",   "Paulo",
    "Lucas",   "Marcos",  "Rafael",   "Rodrigo",  "Fábio",    "André",   "Bruno",    "Thiago",
    "Gustavo", "Eduardo", "Márcio",   "Sérgio",   "Antônio",  "Luís",    "Vinícius", "Otávio"};
const std::array<const char*, 40> kSurnames = {
    "Silva",   "Santos",     "Oliveira", "Souza",     "Rodrigues", "Ferreira", "Alves",
    "Pereira", "Lima",       "Gomes",    "Costa",     "Ribeiro",   "Martins",  "Carvalho",
    "Almeida", "Lopes",      "Soares",   "Fernandes", "Vieira",    "Barbosa",  "Rocha",
    "Dias",    "Nascimento", "Andrade",  "Moreira",   "Nunes",     "Marques",  "Machado",
    "Mendes",  "Freitas",    "Cardoso",  "Ramos",     "Gonçalves", "Santana",  "Teixeira",
    "Araújo",  "Cavalcanti", "Monteiro", "Correia",   "Brandão"};
const std::array<const char*, 12> kCompanyKinds = {
    "Buffet",     "Espaço",    "Eventos", "Casa de Festas", "Grupo", "Produções",
    "Cerimonial", "Recepções", "Salão",   "Festas",         "Hotel", "Clube"};
const std::array<const char*, 16> kCompanyWords = {
    "Primavera", "Bela Vista", "Jardim",        "Aurora",   "Estrela", "Girassol",
    "Villa",     "Solar",      "Horizonte",     "Ipê",      "Mirante", "Paraíso",
    "Cristal",   "Lírio",      "Boa Esperança", "Atlântico"};
const std::array<const char*, 4> kCompanySuffixes = {"Ltda", "S.A.", "ME", "Eireli"};

struct Branch {
    const char* code;
    const char* name;
};
const std::array<Branch, 4> kBranches = {{{"0001", "Matriz São Paulo"},
                                          {"0002", "Filial Campinas"},
                                          {"0003", "Filial Rio de Janeiro"},
                                          {"0004", "Filial Belo Horizonte"}}};

// The position plus one is the shift's code in the database. The order must stay that of
// kShiftFactor and of the last index of price, where 2 is the night.
const std::array<const char*, 3> kShifts = {"Manhã", "Tarde", "Noite"};

struct EventType {
    const char* code;
    const char* name;
};
const std::array<EventType, 12> kEventTypes = {{{"001", "Casamento"},
                                                {"002", "Aniversário"},
                                                {"003", "Formatura"},
                                                {"004", "Evento Corporativo"},
                                                {"005", "Bodas"},
                                                {"006", "Batizado"},
                                                {"007", "Confraternização"},
                                                {"008", "Congresso"},
                                                {"009", "Coquetel"},
                                                {"010", "Festa Infantil"},
                                                {"011", "Chá de Bebê"},
                                                {"012", "Festa de Debutante"}}};

struct Labour {
    const char* code;  // labour code without literals: group (2), subgroup (2), item (4)
    const char* name;
    double charge;  // base price per professional, day shift
    // Multiplied by the shift's factor only; the price base's factor applies to charge alone.
    double pay;
    bool night;  // offered in the night shift
};
// A row's position here decides its product code, so a row put in the middle renumbers the
// products after it.
const std::array<Labour, 20> kLabour = {{
    {"01010001", "Garçom", 180.0, 120.0, true},
    {"01010002", "Maître", 320.0, 220.0, true},
    {"01010003", "Copeira", 150.0, 100.0, true},
    {"01010004", "Barman", 260.0, 170.0, true},
    {"01010005", "Recepcionista", 170.0, 110.0, true},
    {"01020001", "Cozinheiro", 300.0, 200.0, true},
    {"01020002", "Auxiliar de Cozinha", 160.0, 105.0, true},
    {"01020003", "Churrasqueiro", 280.0, 185.0, true},
    {"01020004", "Confeiteiro", 290.0, 190.0, false},
    {"01030001", "Segurança", 210.0, 140.0, true},
    {"01030002", "Manobrista", 190.0, 125.0, true},
    {"01030003", "Auxiliar de Limpeza", 140.0, 95.0, true},
    {"01030004", "Eletricista", 350.0, 240.0, false},
    {"01030005", "Montador", 200.0, 130.0, false},
    {"01040001", "Mestre de Cerimônias", 600.0, 420.0, true},
    {"01040002", "Fotógrafo", 900.0, 650.0, true},
    {"01040003", "DJ", 800.0, 560.0, true},
    {"01040004", "Músico", 700.0, 480.0, true},
    {"01040005", "Monitor Infantil", 170.0, 110.0, false},
    {"01040006", "Decorador", 450.0, 310.0, false},
}};

struct PriceBase {
    const char* code;
    const char* name;
    double factor;
};
const std::array<PriceBase, 3> kPriceBases = {{{"01", "Tabela Padrão", 1.0},
                                               {"02", "Tabela Especial", 1.15},
                                               {"03", "Tabela Corporativa", 0.92}}};
// Shift surcharges: morning, afternoon, night.
const std::array<double, 3> kShiftFactor = {1.0, 1.1, 1.35};

// Situation codes with their share in percent; "1" (in preparation) and "C"
// (cancelled) are codes the window shows no text for.
struct Situation {
    const char* code;
    // The shares add up to 100, the range of the roll that picks from them; changing one means
    // changing another.
    int share;
};
const std::array<Situation, 7> kSituations = {
    {{"1", 14}, {"2", 26}, {"3", 14}, {"4", 12}, {"5", 10}, {"6", 18}, {"C", 6}}};

double Round2(double v) {
    // The cast drops the fraction, so adding 0.5 first rounds to the nearest cent for amounts of
    // zero or more: 12.346 gives 1235.1, then 1235, then 12.35.
    return static_cast<double>(static_cast<long long>(v * 100.0 + 0.5)) / 100.0;
}

std::string Digits(const std::vector<int>& d) {
    std::string s;
    for (int x : d) s += static_cast<char>('0' + x);
    return s;
}

// A CPF with valid check digits.
std::string MakeCpf(Rng& rng) {
    std::vector<int> d;
    for (int i = 0; i < 9; ++i) d.push_back(rng.Below(10));
    for (int round = 0; round < 2; ++round) {
        int sum = 0, weight = static_cast<int>(d.size()) + 1;
        // The weights fall to 2 at the last digit, starting from 10 in the first round and from 11
        // in the second, which takes in the check digit just added.
        for (int x : d) sum += x * weight--;
        int r = sum % 11;
        // A remainder of 0 or 1 gives the digit 0, since 11 - r would have two digits. For
        // 123456789 the first sum is 210, remainder 1, digit 0; the second is 255, remainder 2,
        // digit 9.
        d.push_back(r < 2 ? 0 : 11 - r);
    }
    return Digits(d);
}

// A CNPJ (branch 0001) with valid check digits.
std::string MakeCnpj(Rng& rng) {
    std::vector<int> d;
    for (int i = 0; i < 8; ++i) d.push_back(rng.Below(10));
    // The branch digits take part in both check sums, so they must be in place before the rounds
    // start.
    d.insert(d.end(), {0, 0, 0, 1});
    for (int round = 0; round < 2; ++round) {
        int sum = 0;
        int n = static_cast<int>(d.size());
        for (int i = 0; i < n; ++i) {
            // Counted from the right, the weights run from 2 to 9 and start again at 2. With 12
            // digits the first one has 11 % 8 + 2 = 5, with 13 it has 6.
            int weight = (n - 1 - i) % 8 + 2;
            sum += d[static_cast<size_t>(i)] * weight;
        }
        int r = sum % 11;
        d.push_back(r < 2 ? 0 : 11 - r);
    }
    return Digits(d);
}

std::string Cut50(std::string s) {
    // Names are ASCII apart from accented letters of two bytes; cut on a
    // character boundary.
    size_t chars = 0, i = 0;
    while (i < s.size() && chars < 50) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte tells the length of the character, so i moves from one character's start
        // to the next.
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++chars;
    }
    // If the text ends inside a character, the step above can carry i past the end; without the
    // min, resize would then add zero bytes.
    s.resize(std::min(i, s.size()));
    return s;
}

std::string PersonName(Rng& rng) {
    std::string s = rng.Pick(kFirstNames);
    s += " ";
    s += rng.Pick(kSurnames);
    // The second surname is drawn independently and can repeat the first. The extra draw happens
    // only in this branch, so a name takes three or four draws.
    if (rng.Chance(60)) {
        s += " ";
        s += rng.Pick(kSurnames);
    }
    return s;
}

// A raw tab, newline or backslash has a meaning of its own in COPY's text format, so text has to
// go through the escape. The AppendCopy overloads must stand before CopyText: their argument types
// would not lead the template to ones declared after it.
void AppendCopy(std::string& out, const std::string& v) {
    db::CopyEscape(out, v);
}
void AppendCopy(std::string& out, double v) {
    // The C form keeps '.' as the decimal point whatever the locale, and its 17 digits read back
    // to the same double.
    out += FloatToCText(v);
}
void AppendCopy(std::string& out, int v) {
    out += std::to_string(v);
}

// The rows of column vectors in COPY's text format.
template <class First, class... Rest>
std::string CopyText(const std::vector<First>& first, const std::vector<Rest>&... rest) {
    std::string out;
    // The first column sets the number of rows; the others are indexed without a check and must be
    // at least as long.
    for (size_t i = 0; i < first.size(); ++i) {
        AppendCopy(out, first[i]);
        ((out += '\t', AppendCopy(out, rest[i])), ...);
        out += '\n';
    }
    return out;
}

// One overload per column type that InsertRows can take. As with AppendCopy, a new type needs its
// overload above the template, and one in both sets, because both paths are compiled for every
// call.
void BindValue(db::Statement& st, int index, const std::string& v) {
    st.Bind(index, v);
}
void BindValue(db::Statement& st, int index, double v) {
    st.Bind(index, v);
}
void BindValue(db::Statement& st, int index, int v) {
    st.Bind(index, static_cast<long long>(v));
}

// Inserts the rows of column vectors (all of one length) into `target`, a
// table and its columns: "FILIAL (CDFILIAL, NMFILIAL)". PostgreSQL takes
// them in one COPY; SQLite runs one statement, prepared once, per row.
template <class... Cols>
void InsertRows(db::Session& session, const std::string& target, const std::vector<Cols>&... cols) {
    // One empty column is enough to stop here. A batch without payables or allocations thus sends
    // nothing for that table.
    if ((cols.empty() || ...))
        return;
    if (session.backend() == db::Backend::Postgresql) {
        session.CopyIn(target, CopyText(cols...));
        return;
    }
    std::string sql = "INSERT INTO " + target + " VALUES (";
    // Builds one placeholder per column: two columns give "VALUES ($1, $2)" once the bracket is
    // closed below.
    for (size_t i = 1; i <= sizeof...(cols); ++i) sql += (i > 1 ? ", $" : "$") + std::to_string(i);
    db::Statement st(session, sql + ")");
    size_t rows = std::get<0>(std::forward_as_tuple(cols...)).size();
    for (size_t r = 0; r < rows; ++r) {
        // The comma fold runs from left to right, so the first column binds to parameter 1 and the
        // arguments must follow the column order in target.
        int index = 0;
        (BindValue(st, ++index, cols[r]), ...);
        st.Run();
    }
}

}  // namespace

// Tables whose codes are referred to later are filled first. Commit comes only after the last
// batch, so an exception on the way leaves the function without reaching it.
DemoCounts FillDemo(db::Session& session, const DemoOptions& options) {
    Rng rng(options.seed);
    DemoCounts counts;
    db::Transaction tx(session);

    {
        std::vector<std::string> code, name;
        for (const auto& b : kBranches) {
            code.push_back(b.code);
            name.push_back(b.name);
        }
        InsertRows(session, "FILIAL (CDFILIAL, NMFILIAL)", code, name);
        counts.branches = static_cast<int>(code.size());
    }
    {
        std::vector<std::string> code, name;
        for (size_t i = 0; i < kShifts.size(); ++i) {
            code.push_back(std::to_string(i + 1));
            name.push_back(kShifts[i]);
        }
        InsertRows(session, "TURNO (NRTURNO, DSTURNO)", code, name);
    }
    // Used for the seller rows and again for each budget's draw, so that every seller code drawn
    // has its row.
    const int sellers = 12;
    {
        std::vector<std::string> code, fan, full;
        for (int i = 1; i <= sellers; ++i) {
            std::string first = rng.Pick(kFirstNames), last = rng.Pick(kSurnames);
            code.push_back(Pad(i, 4));
            fan.push_back(first + " " + last);
            // The full name keeps the first name and last surname of the short one and puts
            // another surname between them: "Ana Souza" may become "Ana Lima Souza".
            full.push_back(Cut50(first + " " + rng.Pick(kSurnames) + " " + last));
        }
        InsertRows(session, "VENDEDOR (CDVENDEDOR, NMFANVEN, NMVENDEDOR)", code, fan, full);
        counts.sellers = sellers;
    }
    // One customer for every eight budgets, within limits: 1000 budgets give 125 customers, 100
    // give the minimum of 40, and from 160000 on the number stays at 20000.
    const int customers = std::clamp(options.budgets / 8, 40, 20000);
    {
        std::vector<std::string> code, doc, fan, raz, kind;
        for (int i = 1; i <= customers; ++i) {
            code.push_back(std::to_string(100000 + i));
            // 55 in 100 customers are persons, with kind "F" and a CPF; the rest are companies,
            // with kind "J" and a CNPJ. Each branch must push to all columns but code, or the rows
            // fall out of step.
            if (rng.Chance(55)) {
                std::string n = PersonName(rng);
                kind.push_back("F");
                doc.push_back(MakeCpf(rng));
                fan.push_back(Cut50(n));
                raz.push_back(Cut50(n));
            } else {
                std::string k = rng.Pick(kCompanyKinds);
                std::string w = rng.Chance(50) ? rng.Pick(kCompanyWords) : rng.Pick(kSurnames);
                std::string f = k + " " + w;
                kind.push_back("J");
                doc.push_back(MakeCnpj(rng));
                fan.push_back(Cut50(f));
                raz.push_back(Cut50(f + " " + (rng.Chance(50) ? "Eventos " : "") +
                                    rng.Pick(kCompanySuffixes)));
            }
        }
        InsertRows(session,
                   "CLIENTE (CDCLIENTE, NRINSJURCLIE, NMFANTCLIE, NMRAZSOCCLIE, IDTPIJURCLIE)",
                   code, doc, fan, raz, kind);
        counts.customers = customers;
    }
    {
        std::vector<std::string> code, name;
        for (const auto& e : kEventTypes) {
            code.push_back(e.code);
            name.push_back(e.name);
        }
        InsertRows(session, "TIPOEVENTO (CDTIPOEVENTO, NMTIPOEVENTO)", code, name);
    }
    // The only source of product codes: index 0 is "0007000", index 19 is "0007019". Products,
    // prices, labour rows, payables and allocations agree because they all call it with the
    // kLabour index.
    auto product_code = [](size_t i) { return Pad(static_cast<long long>(7000 + i), 7); };
    {
        std::vector<std::string> code, arv, name, esto, unit, level, group;
        for (size_t i = 0; i < kLabour.size(); ++i) {
            code.push_back(product_code(i));
            arv.push_back(kLabour[i].code);
            name.push_back(kLabour[i].name);
            esto.push_back(product_code(i));
            unit.push_back("PROF");
            level.push_back("3");
            group.push_back("MOB");
        }
        InsertRows(
            session,
            "PRODUTO (CDPRODUTO, CDARVPROD, NMPRODUTO, CDPRODESTO, SGUNIDADE, CDNVPRODUTO, CDGRTOTAPROD)",
            code, arv, name, esto, unit, level, group);
        counts.products = static_cast<int>(code.size());
    }
    // price[base][product][shift]; 0 when the product is not offered then.
    std::vector<std::vector<std::array<std::pair<double, double>, 3>>> price(kPriceBases.size());
    {
        std::vector<std::string> base, prod, shift;
        std::vector<double> charge, pay;
        for (size_t b = 0; b < kPriceBases.size(); ++b) {
            // New entries start as zero pairs, and a shift skipped below keeps its zeros. The
            // budget loop relies on this to tell that a product is not offered.
            price[b].resize(kLabour.size());
            for (size_t p = 0; p < kLabour.size(); ++p)
                for (size_t s = 0; s < 3; ++s) {
                    if (s == 2 && !kLabour[p].night)
                        continue;
                    // For the first labour row in base "02" at night, the charge is 180 × 1.15 ×
                    // 1.35 = 279.45 and the pay is 120 × 1.35 = 162.
                    double c = Round2(kLabour[p].charge * kPriceBases[b].factor * kShiftFactor[s]);
                    double y = Round2(kLabour[p].pay * kShiftFactor[s]);
                    price[b][p][s] = {c, y};
                    base.push_back(kPriceBases[b].code);
                    prod.push_back(product_code(p));
                    shift.push_back(std::to_string(s + 1));
                    charge.push_back(c);
                    pay.push_back(y);
                }
        }
        std::vector<std::string> bcode, bname;
        for (const auto& b : kPriceBases) {
            bcode.push_back(b.code);
            bname.push_back(b.name);
        }
        InsertRows(session, "PRECOBASE (CDPRECOBASE, DSPRECOBASE)", bcode, bname);
        InsertRows(session,
                   "ITEMPRECOBASE (CDPRECOBASE, CDPRODUTO, NRTURNO, VRITEPREBASE, VRPAGOMAOOBRA)",
                   base, prod, shift, charge, pay);
    }

    // Budgets and what hangs on them, inserted in batches.
    struct BudgetRows {
        // Each budget row pushes one value to every vector. A new column also belongs in the list
        // in clear(), or its values from an earlier batch would stay and shift against the others.
        std::vector<std::string> fil, nr, seq, cli, ven, tip, sit, dte, dti, base;
        void clear() {
            for (auto* v : {&fil, &nr, &seq, &cli, &ven, &tip, &sit, &dte, &dti, &base}) v->clear();
        }
    } b;
    struct LabourRows {
        std::vector<std::string> fil, nr, seq, shift, prod, group, extra;
        std::vector<double> qty, charge, pay, ocharge, opay;
        void clear() {
            for (auto* v : {&fil, &nr, &seq, &shift, &prod, &group, &extra}) v->clear();
            for (auto* v : {&qty, &charge, &pay, &ocharge, &opay}) v->clear();
        }
    } m;
    struct HangRows {  // payables and allocations
        std::vector<int> id;
        std::vector<std::string> fil, nr, seq, shift, prod, who, date;
        std::vector<double> value;
        void clear() {
            id.clear();
            for (auto* v : {&fil, &nr, &seq, &shift, &prod, &who, &date}) v->clear();
            value.clear();
        }
    } pay, alloc;

    // Writes the budgets before the rows that carry their key. Most columns are strings, so the
    // compiler would not notice two swapped arguments; keep them in the order of the column list.
    auto flush = [&] {
        InsertRows(session,
                   "ORCAEVENTO (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, CDCLIENTE, CDVENDEDOR,"
                   " CDTIPOEVENTO, IDSITUORCEVE, DTEVENTO, DTINCLORCEVE, CDPREBAMOBRA)",
                   b.fil, b.nr, b.seq, b.cli, b.ven, b.tip, b.sit, b.dte, b.dti, b.base);
        InsertRows(session,
                   "ITORCAMOBRA (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO,"
                   " QTPRODMOBRA, VRCOBRMOBRA, VRPAGOMOBRA, VRORIGMOBRAORCA, VRORIGPAGMOBRA,"
                   " CDGRTOTAPROD, IDMOBRAEXTRA)",
                   m.fil, m.nr, m.seq, m.shift, m.prod, m.qty, m.charge, m.pay, m.ocharge, m.opay,
                   m.group, m.extra);
        InsertRows(session,
                   "CONTAPAGARMOBRA (NRCONTAPAGAR, CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO,"
                   " CDPRODUTO, NMPROFISSIONAL, VRCONTAPAGAR, DTGERACAO)",
                   pay.id, pay.fil, pay.nr, pay.seq, pay.shift, pay.prod, pay.who, pay.value,
                   pay.date);
        InsertRows(session,
                   "ALOCAMOBRA (NRALOCACAO, CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO,"
                   " CDPRODUTO, NMPROFISSIONAL)",
                   alloc.id, alloc.fil, alloc.nr, alloc.seq, alloc.shift, alloc.prod, alloc.who);
        // Without clearing, the next flush would insert the same rows again.
        b.clear();
        m.clear();
        pay.clear();
        alloc.clear();
    };

    const TDateTime first_event = EncodeDate(2026, 1, 5);
    // One counter per branch, so the same number can occur in several branches; a budget is told
    // apart by branch, number and revision together.
    std::vector<long long> next_number(kBranches.size(), 0);
    // Limits which branches receive budgets; the rows of all four are inserted in any case.
    const int spread = std::clamp(options.branches, 1, static_cast<int>(kBranches.size()));
    int made = 0, payable_id = 0, alloc_id = 0;
    // Each pass makes one budget number with its one or two revisions. With options.budgets at 0
    // or below, only the tables above are filled.
    while (made < options.budgets) {
        size_t br = static_cast<size_t>(rng.Below(spread));
        // The first number of a branch is 1001, written as "0000001001".
        std::string number = Pad(1000 + ++next_number[br], 10);
        int revisions = rng.Chance(12) ? 2 : 1;
        std::string customer = std::to_string(100000 + rng.Between(1, customers));
        std::string seller = Pad(rng.Between(1, sellers), 4);
        std::string type = rng.Pick(kEventTypes).code;
        // A day from 0 to 719 after the first. Drawn outside the revision loop, like customer,
        // seller and type, so the revisions of a budget share them.
        double event_day = first_event.Val + rng.Below(720);
        // made counts revisions, not numbers; testing it here too keeps a second revision from
        // exceeding the requested total.
        for (int rev = 1; rev <= revisions && made < options.budgets; ++rev, ++made) {
            int roll = rng.Below(100), acc = 0;
            std::string situation = "1";
            // Finds the first situation whose running total exceeds the roll. The totals are 14,
            // 40, 54, 66, 76, 94 and 100, so a roll of 45 gives "3".
            for (const auto& s : kSituations) {
                acc += s.share;
                if (roll < acc) {
                    situation = s.code;
                    break;
                }
            }
            if (rev < revisions)
                situation = "C";  // an older revision was superseded
            size_t base = static_cast<size_t>(rng.Below(static_cast<int>(kPriceBases.size())));
            std::string seq = Pad(rev, 2);
            // Dates count in days, so the seconds are divided by 86400. The result lies 7 to 200
            // days before the event, between 08:00:00 and 18:59:59.
            TDateTime incl(event_day - rng.Between(7, 200) +
                           (rng.Between(8 * 3600, 18 * 3600 + 3599)) / 86400.0);
            b.fil.push_back(kBranches[br].code);
            b.nr.push_back(number);
            b.seq.push_back(seq);
            b.cli.push_back(customer);
            b.ven.push_back(seller);
            b.tip.push_back(type);
            b.sit.push_back(situation);
            b.dte.push_back(DateTimeToISO(TDateTime(event_day)));
            b.dti.push_back(DateTimeToISO(incl));
            b.base.push_back(kPriceBases[base].code);

            // "1" and "C" fall in neither group, so their labour rows get no payables and no
            // allocations.
            bool executed = situation == "4" || situation == "5" || situation == "6";
            bool approved = situation == "2" || situation == "3";
            int originals = rng.Between(2, 5), extras = rng.Chance(30) ? rng.Between(1, 2) : 0;
            // Keeps a budget from holding the same product twice in one shift; the same product in
            // another shift is allowed.
            std::vector<std::pair<size_t, size_t>> used;  // product, shift
            for (int r = 0; r < originals + extras; ++r) {
                size_t p = 0, s = 0;
                // Draws again when the price is zero or the pair is already used. After 20 failed
                // tries the row is dropped, so a budget can have fewer rows than drawn.
                for (int tries = 0; tries < 20; ++tries) {
                    p = static_cast<size_t>(rng.Below(static_cast<int>(kLabour.size())));
                    s = static_cast<size_t>(rng.Below(3));
                    if (price[base][p][s].first > 0 &&
                        std::find(used.begin(), used.end(), std::make_pair(p, s)) == used.end())
                        break;
                    // One past the last product marks a failed try. A successful one breaks out
                    // before this line, leaving p a valid index.
                    p = kLabour.size();
                }
                if (p == kLabour.size())
                    continue;
                used.emplace_back(p, s);
                // Goes by the position in the loop, so a dropped original does not turn an extra
                // into an original.
                bool extra = r >= originals;
                auto [charge, paid] = price[base][p][s];
                // Mostly whole quantities from 1 to 20; otherwise a half one from 1.5 to 12.5, so
                // that fractions occur in the data.
                double qty = rng.Chance(85) ? rng.Between(1, 20) : rng.Between(1, 12) + 0.5;
                m.fil.push_back(kBranches[br].code);
                m.nr.push_back(number);
                m.seq.push_back(seq);
                m.shift.push_back(std::to_string(s + 1));
                m.prod.push_back(product_code(p));
                m.qty.push_back(qty);
                m.charge.push_back(charge);
                m.pay.push_back(paid);
                // The original amounts start equal to the current ones.
                m.ocharge.push_back(charge);
                m.opay.push_back(paid);
                m.group.push_back("MOB");
                m.extra.push_back(extra ? "S" : "N");
                ++counts.labour_rows;

                // Executed budgets have payables for 80 in 100 original rows and 50 in 100 extra
                // ones; situation "3" has them for 10 in 100, the others for none.
                bool has_payables =
                    executed ? rng.Chance(extra ? 50 : 80) : (situation == "3" && rng.Chance(10));
                // A labour row has payables or allocations, never both. An original row in
                // situation "4" is thus allocated in 40 of the remaining 20 in 100 cases, which is
                // 8 in 100.
                bool allocated = !has_payables && (approved || executed) && rng.Chance(40);
                // Adds one to three people to the given rows. The id comes in by reference and is
                // raised before use, so ids start at 1 and continue over all budgets and batches.
                auto hang = [&, value = paid](HangRows& h, int& id) {
                    int people = rng.Between(1, 3);
                    for (int k = 0; k < people; ++k) {
                        h.id.push_back(++id);
                        h.fil.push_back(kBranches[br].code);
                        h.nr.push_back(number);
                        h.seq.push_back(seq);
                        h.shift.push_back(std::to_string(s + 1));
                        h.prod.push_back(product_code(p));
                        h.who.push_back(Cut50(PersonName(rng)));
                        // The pay for one professional in that shift, not multiplied by the row's
                        // quantity.
                        h.value.push_back(value);
                        h.date.push_back(DateTimeToISO(TDateTime(event_day + 2)));
                    }
                };
                if (has_payables)
                    hang(pay, payable_id);
                if (allocated)
                    hang(alloc, alloc_id);
            }
            ++counts.budgets;
        }
        // Tested only after all revisions of a number, so they stay in one batch, which can reach
        // 2001 budgets.
        if (b.fil.size() >= 2000)
            flush();
    }
    // Writes what is left below the batch size; with nothing left, InsertRows returns at once for
    // each table.
    flush();
    // The ids were given without gaps from 1, so the last one is also the number of rows.
    counts.payables = payable_id;
    counts.allocations = alloc_id;
    tx.Commit();
    return counts;
}

}  // namespace orcev::server
