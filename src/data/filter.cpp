/*
 * Turns a filter text such as "Nome = 'AB*' AND Idade > 18" into a tree of conditions, then tests
 * rows against that tree. The text is split into tokens in one pass, and a recursive descent
 * parser resolves field names to indexes and converts literals to the type of the comparison, so
 * bad text, unknown fields and unsuitable literals fail while the expression is built, with a
 * character position. Each test of a row walks the tree from its root and reads field values by
 * index through the row reader. The expression owns the nodes, which point to each other with
 * plain pointers, and also the two value buffers that evaluation reads into.
 */
#include "data/filter_p.h"

#include <cmath>

#include "data/field.h"
#include "rtl/datetime.h"
#include "rtl/formats.h"
#include "rtl/utf8.h"

namespace orcev {

// ---------------------------------------------------------------------------
// Text comparison

static inline unsigned char AsciiUpper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// Gives exactly -1, 0 or 1. Case-sensitive order is plain byte order. Otherwise the loop folds
// ASCII itself and hands the whole pair to CompareText at the first non-ASCII byte it meets; a
// difference found before such a byte decides at once.
int CompareValueText(std::string_view a, std::string_view b, bool caseInsensitive) {
    if (!caseInsensitive) {
        int c = a.compare(b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 0x80 || y >= 0x80)
            return CompareText(a, b);
        // Folding goes to upper case, which matters for the characters between 'Z' and 'a': '_'
        // (95) sorts after 'B' (66), so "a_" comes after "ab".
        x = AsciiUpper(x);
        y = AsciiUpper(y);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // The common part is equal here, but the longer text may still hold non-ASCII bytes in its
    // tail. Such a pair goes to CompareText too; only pure ASCII is settled by length.
    for (size_t i = n; i < a.size(); ++i)
        if (static_cast<unsigned char>(a[i]) >= 0x80)
            return CompareText(a, b);
    for (size_t i = n; i < b.size(); ++i)
        if (static_cast<unsigned char>(b[i]) >= 0x80)
            return CompareText(a, b);
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// An empty prefix matches any text. In the case-sensitive form a text shorter than the prefix
// fails by itself, because substr stops at the end of s and the pieces differ.
bool StartsWithText(std::string_view s, std::string_view prefix, bool caseInsensitive) {
    if (!caseInsensitive)
        return s.substr(0, prefix.size()) == prefix;
    // The cut is made by characters, not bytes, since the two cases of a letter may take different
    // numbers of bytes in UTF-8. For the prefix "ÁB" (2 characters, 3 bytes) the first 2
    // characters of s are compared.
    size_t cut = Utf8Offset(s, Utf8Length(prefix));
    return CompareValueText(s.substr(0, cut), prefix, true) == 0;
}

// Removes only blanks, not tabs or line ends. The result is a view into the same storage as s, so
// it lives no longer than that storage.
static std::string_view TrimBlanksRight(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// ---------------------------------------------------------------------------
// Tokens

namespace {

enum class TTok { End, Name, Text, Number, Op, LParen, RParen, And, Or, Not, Is, Null };

// Quotes and brackets are already removed from Text, so Kind alone tells the name [Not] from the
// operator NOT, or the text '10' from the number 10.
struct TToken {
    TTok Kind = TTok::End;
    std::string Text;  // name, unquoted text, number text or operator
    size_t Pos = 0;    // 1-based character position
};

// Splits the filter text into tokens. It keeps only a view of the text, which must outlive the
// lexer, because Fail quotes the whole text even after the tokens are made.
class TLexer {
public:
    explicit TLexer(std::string_view s) : s_(s) {}

    [[noreturn]] void Fail(size_t pos, const std::string& why) const {
        throw EDatabaseError("Erro na expressão de filtro na posição " + std::to_string(pos) +
                             ": " + why + " em \"" + std::string(s_) + "\"");
    }

    // The list ends with exactly one End token, also for an empty text; the parser relies on it to
    // stop. Call it once per lexer, since CharPos only counts forwards.
    std::vector<TToken> Run() {
        std::vector<TToken> out;
        size_t i = 0;
        while (true) {
            while (i < s_.size() &&
                   (s_[i] == ' ' || s_[i] == '\t' || s_[i] == '\r' || s_[i] == '\n'))
                ++i;
            TToken t;
            t.Pos = CharPos(i);
            if (i >= s_.size()) {
                out.push_back(t);
                return out;
            }
            char c = s_[i];
            if (c == '\'') {
                std::string text;
                size_t j = i + 1;
                while (true) {
                    if (j >= s_.size())
                        Fail(t.Pos, "texto sem a aspa que o fecha");
                    if (s_[j] == '\'') {
                        // A doubled quote inside a text stands for one quote: 'D''Avila' gives
                        // D'Avila. A single quote ends the text. If the end of input comes first,
                        // the error points at the opening quote, as t.Pos was taken there.
                        if (j + 1 < s_.size() && s_[j + 1] == '\'') {
                            text.push_back('\'');
                            j += 2;
                            continue;
                        }
                        break;
                    }
                    text.push_back(s_[j++]);
                }
                t.Kind = TTok::Text;
                t.Text = std::move(text);
                i = j + 1;
            } else if ((c >= '0' && c <= '9') ||
                       (c == '.' && i + 1 < s_.size() && s_[i + 1] >= '0' && s_[i + 1] <= '9')) {
                size_t j = i;
                while (j < s_.size() && ((s_[j] >= '0' && s_[j] <= '9') || s_[j] == '.')) ++j;
                t.Kind = TTok::Number;
                t.Text = std::string(s_.substr(i, j - i));
                if (t.Text.find('.') != t.Text.rfind('.'))
                    Fail(t.Pos, "número malformado");
                i = j;
            } else if (c == '[') {
                // Everything up to the next ] is the name, with no escape for ] itself. The
                // keyword test below is skipped, so brackets admit names with blanks and names
                // such as [Or].
                size_t j = s_.find(']', i + 1);
                if (j == std::string_view::npos)
                    Fail(t.Pos, "nome de campo sem o ] que o fecha");
                t.Kind = TTok::Name;
                t.Text = std::string(s_.substr(i + 1, j - i - 1));
                if (t.Text.empty())
                    Fail(t.Pos, "nome de campo vazio");
                i = j + 1;
            } else if (IsNameStart(c)) {
                size_t j = i;
                while (j < s_.size() && IsNamePart(s_[j])) ++j;
                t.Text = std::string(s_.substr(i, j - i));
                i = j;
                // Keywords are recognized in any case, while Text keeps the spelling typed for
                // error messages and the field lookup.
                std::string up = UpperCase(t.Text);
                if (up == "AND")
                    t.Kind = TTok::And;
                else if (up == "OR")
                    t.Kind = TTok::Or;
                else if (up == "NOT")
                    t.Kind = TTok::Not;
                else if (up == "IS")
                    t.Kind = TTok::Is;
                else if (up == "NULL")
                    t.Kind = TTok::Null;
                else
                    t.Kind = TTok::Name;
            } else if (c == '(' || c == ')') {
                t.Kind = c == '(' ? TTok::LParen : TTok::RParen;
                t.Text = std::string(1, c);
                ++i;
            } else if (c == '=' || c == '<' || c == '>') {
                t.Kind = TTok::Op;
                t.Text = std::string(1, c);
                // Only <>, <= and >= join two characters. "=<" becomes two operators, and the
                // parser then refuses the second one where it wants an operand.
                if (i + 1 < s_.size() && ((c == '<' && (s_[i + 1] == '>' || s_[i + 1] == '=')) ||
                                          (c == '>' && s_[i + 1] == '=')))
                    t.Text.push_back(s_[++i]);
                ++i;
            } else {
                size_t len = Utf8Offset(s_.substr(i), 1);
                Fail(t.Pos, "caractere inesperado '" + std::string(s_.substr(i, len)) + "'");
            }
            out.push_back(std::move(t));
        }
    }

private:
    // Every byte from 0x80 up counts as a letter, so a name such as Código is read without
    // brackets and a multi-byte character is not split between tokens.
    static bool IsNameStart(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
               static_cast<unsigned char>(c) >= 0x80;
    }
    static bool IsNamePart(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

    // The 1-based character position of byte i. Tokens are met in order, so
    // the count goes on from the last one and the whole text is counted once.
    size_t CharPos(size_t i) {
        chars_ += Utf8Length(s_.substr(counted_, i - counted_));
        counted_ = i;
        return chars_ + 1;
    }

    std::string_view s_;
    size_t counted_ = 0;  // bytes counted so far
    size_t chars_ = 0;    // characters in them
};

enum class TOp { Eq, Ne, Lt, Gt, Le, Ge };
// How a comparison is made. It is fixed once per Compare node at parse time, and the literals are
// converted to it then, so evaluation does no conversion of literals.
enum class TClass { Text, Number, Boolean };

}  // namespace

// ---------------------------------------------------------------------------
// Nodes

struct TFilterExpr::Node {
    // Kind decides which of the members below have a meaning: IsNull and BoolField use only
    // L.Field, and IsNull also Negate; Compare uses both sides, Op, Class and Prefix.
    enum class TKind { And, Or, Not, Compare, IsNull, BoolField };
    TKind Kind = TKind::Compare;
    const Node* A = nullptr;         // Not
    std::vector<const Node*> Items;  // And, Or: a whole chain, so that a long
                                     // chain is a loop, not a deep recursion
    // Compare: each side a field (index >= 0) or a literal.
    struct TSide {
        int Field = -1;
        bool TrimRight = false;  // a fixed-length text field
        TValueView Literal;
    };
    TSide L, R;
    TOp Op = TOp::Eq;
    TClass Class = TClass::Text;
    bool Prefix = false;  // R is a literal prefix ('AB*')
    bool Negate = false;  // IS NOT NULL
};

namespace {

struct TOperand {
    int Field = -1;
    TFieldType Type = TFieldType::String;
    TToken Token;  // the literal
};

// Types other than text and boolean, dates among them, are compared as numbers. Two fields can be
// compared when their classes agree, so a date against a float is accepted and a text against an
// integer is not.
TClass ClassOf(TFieldType t) {
    switch (t) {
        case TFieldType::String:
        case TFieldType::FixedChar:
            return TClass::Text;
        case TFieldType::Boolean:
            return TClass::Boolean;
        default:
            return TClass::Number;
    }
}

// Recursive descent, one method per level of precedence: OR binds loosest, then AND, then NOT,
// then a comparison or a parenthesis. "NOT A = 1 AND B = 2" therefore means (NOT (A = 1)) AND (B =
// 2). The field list and the node vector belong to the caller and must outlive the parser.
class TParser {
public:
    TParser(std::string_view text, const std::vector<TFilterField>& fields,
            std::vector<std::unique_ptr<TFilterExpr::Node>>& nodes, bool noPartial)
        : lex_(text), fields_(fields), nodes_(nodes), noPartial_(noPartial) {
        toks_ = lex_.Run();
    }

    // Returns null for a text without tokens, which Matches takes as "every row". Tokens left
    // after a complete condition are an error, for example the second comparison in "A = 1 B = 2"
    // or a ')' too many.
    const TFilterExpr::Node* ParseAll() {
        if (Peek().Kind == TTok::End)
            return nullptr;
        const TFilterExpr::Node* n = ParseOr();
        if (Peek().Kind != TTok::End)
            Fail(Peek(), "não se esperava " + Describe(Peek()));
        return n;
    }

private:
    using Node = TFilterExpr::Node;

    const TToken& Peek() const { return toks_[pos_]; }
    // Does not move past the End token, so Peek has a valid token at any time. The token list is
    // not changed while parsing, so references from Peek and Take stay good after further calls.
    const TToken& Take() { return toks_[pos_ < toks_.size() - 1 ? pos_++ : pos_]; }
    [[noreturn]] void Fail(const TToken& t, const std::string& why) const { lex_.Fail(t.Pos, why); }

    static std::string Describe(const TToken& t) {
        switch (t.Kind) {
            case TTok::End:
                return "o fim do texto";
            case TTok::Text:
                return "o texto '" + t.Text + "'";
            default:
                return "'" + t.Text + "'";
        }
    }

    // Each node has its own heap block, so growth of the vector moves only the owning pointers.
    // Node pointers already handed out stay valid, and so do the literals' Text views into their
    // own strings.
    Node* Make(Node::TKind kind) {
        nodes_.push_back(std::make_unique<Node>());
        nodes_.back()->Kind = kind;
        return nodes_.back().get();
    }

    // A single operand is returned as it is, without an Or node around it. "a OR b OR c" gives one
    // node with three items, not a nested pair. ParseAnd works the same way.
    const Node* ParseOr() {
        const Node* a = ParseAnd();
        if (Peek().Kind != TTok::Or)
            return a;
        Node* n = Make(Node::TKind::Or);
        n->Items.push_back(a);
        while (Peek().Kind == TTok::Or) {
            Take();
            n->Items.push_back(ParseAnd());
        }
        return n;
    }

    const Node* ParseAnd() {
        const Node* a = ParseNot();
        if (Peek().Kind != TTok::And)
            return a;
        Node* n = Make(Node::TKind::And);
        n->Items.push_back(a);
        while (Peek().Kind == TTok::And) {
            Take();
            n->Items.push_back(ParseNot());
        }
        return n;
    }

    // Parentheses and NOT nest; each level is a level of recursion here and
    // in the evaluation, so the nesting has a limit.
    static constexpr int kMaxNesting = 200;

    // Counts one level for as long as it is in scope. NOT and a parenthesis each count, so "NOT (A
    // = 1)" takes two levels; the 200th level is accepted and the 201st fails. It must be created
    // before the recursive call it guards.
    struct TNesting {
        TParser& P;
        TNesting(TParser& p, const TToken& at) : P(p) {
            if (++P.nesting_ > kMaxNesting)
                P.Fail(at, "expressão aninhada em mais de " + std::to_string(kMaxNesting) +
                               " níveis (parênteses ou NOT)");
        }
        ~TNesting() { --P.nesting_; }
    };

    const Node* ParseNot() {
        if (Peek().Kind == TTok::Not) {
            TNesting level(*this, Peek());
            Take();
            Node* n = Make(Node::TKind::Not);
            n->A = ParseNot();
            return n;
        }
        return ParseComparison();
    }

    TOperand ParseOperand() {
        const TToken& t = Peek();
        TOperand o;
        switch (t.Kind) {
            case TTok::Name: {
                for (size_t i = 0; i < fields_.size(); ++i)
                    if (fields_[i].Name == t.Text || SameText(fields_[i].Name, t.Text)) {
                        o.Field = static_cast<int>(i);
                        o.Type = fields_[i].Type;
                    }
                if (o.Field < 0)
                    Fail(t, "campo '" + t.Text + "' não encontrado");
                break;
            }
            case TTok::Text:
            case TTok::Number:
                break;
            default:
                Fail(t, "esperava-se um nome de campo, um texto ou um número, não " + Describe(t));
        }
        o.Token = Take();
        return o;
    }

    const Node* ParseComparison() {
        // Parentheses group conditions, not values: "(A = 1 OR B = 2)" is accepted, but "(A) = 1"
        // is not, even for a boolean A.
        if (Peek().Kind == TTok::LParen) {
            TNesting level(*this, Peek());
            Take();
            const Node* n = ParseOr();
            if (Peek().Kind != TTok::RParen)
                Fail(Peek(), "esperava-se ')', não " + Describe(Peek()));
            Take();
            return n;
        }
        TOperand left = ParseOperand();
        const TToken& t = Peek();
        if (t.Kind == TTok::Is) {
            Take();
            Node* n = Make(Node::TKind::IsNull);
            if (Peek().Kind == TTok::Not) {
                Take();
                n->Negate = true;
            }
            if (Peek().Kind != TTok::Null)
                Fail(Peek(), "esperava-se NULL, não " + Describe(Peek()));
            Take();
            // Checked only after the whole IS [NOT] NULL was read, so a syntax error further right
            // is reported first. The position given is that of the left operand.
            if (left.Field < 0)
                Fail(left.Token, "IS NULL precisa de um nome de campo");
            n->L.Field = left.Field;
            return n;
        }
        // Without an operator only a boolean field can stand alone as a condition, as in "Ativo
        // AND Idade > 18".
        if (t.Kind != TTok::Op) {
            if (left.Field >= 0 && left.Type == TFieldType::Boolean) {
                Node* n = Make(Node::TKind::BoolField);
                n->L.Field = left.Field;
                return n;
            }
            Fail(t, "esperava-se um operador de comparação depois de " + Describe(left.Token) +
                        ", não " + Describe(t));
        }
        TToken opTok = Take();
        TOperand right = ParseOperand();
        Node* n = Make(Node::TKind::Compare);
        const std::string& op = opTok.Text;
        n->Op = op == "="    ? TOp::Eq
                : op == "<>" ? TOp::Ne
                : op == "<"  ? TOp::Lt
                : op == ">"  ? TOp::Gt
                : op == "<=" ? TOp::Le
                             : TOp::Ge;
        // The class of the comparison: the field's, or the literals'.
        TClass cls;
        // A field decides the class, the left one first. Two literals compare as numbers only if
        // both are unquoted: 10 = 10.0 holds, while '10' = 10.0 compares the texts "10" and "10.0"
        // and does not.
        if (left.Field >= 0)
            cls = ClassOf(left.Type);
        else if (right.Field >= 0)
            cls = ClassOf(right.Type);
        else
            cls = (left.Token.Kind == TTok::Number && right.Token.Kind == TTok::Number)
                      ? TClass::Number
                      : TClass::Text;
        n->Class = cls;
        Side(left, cls, n->L);
        Side(right, cls, n->R);
        // A trailing * means "starts with" only in a literal on the right, in a text comparison,
        // with = or <>, and unless partial comparison is switched off. 'AB*' becomes the prefix
        // "AB", and '*' alone the empty prefix, which any text that is not Null matches. Elsewhere
        // the * is an ordinary character.
        if (right.Field < 0 && cls == TClass::Text && !noPartial_ &&
            (n->Op == TOp::Eq || n->Op == TOp::Ne) && !n->R.Literal.Own.empty() &&
            n->R.Literal.Own.back() == '*') {
            n->Prefix = true;
            n->R.Literal.Own.pop_back();
            // The view was taken before the * was removed and still has the old length, so it must
            // be set again.
            n->R.Literal.Text = n->R.Literal.Own;
        }
        return n;
    }

    // Fills one side of a Compare node, either with a field index or with a literal converted to
    // cls. The class mismatch can only arise for the right field of two, since otherwise cls came
    // from this very field.
    void Side(const TOperand& o, TClass cls, Node::TSide& side) {
        if (o.Field >= 0) {
            if (ClassOf(o.Type) != cls)
                Fail(o.Token,
                     "o campo '" + o.Token.Text + "' não pode ser comparado com esse valor");
            side.Field = o.Field;
            side.TrimRight = o.Type == TFieldType::FixedChar;
            return;
        }
        TValueView& v = side.Literal;
        const TToken& t = o.Token;
        switch (cls) {
            case TClass::Text:
                v.Kind = TValueView::TKind::Text;
                v.Own = t.Text;
                // Text is a view into the node's own string, so the literal does not depend on the
                // filter text or the token list, which are gone after parsing.
                v.Text = v.Own;
                break;
            case TClass::Number: {
                v.Kind = TValueView::TKind::Number;
                if (t.Kind == TTok::Number) {
                    v.Number = 0;
                    TryCTextToFloat(t.Text, v.Number);
                    break;
                }
                // A quoted literal against a number or date field.
                double d;
                TDateTime dt;
                std::string s = Trim(t.Text);
                TFormatSettings dot = FormatSettings();
                dot.DecimalSeparator = '.';
                // Tries are made in a fixed order and the first that succeeds wins: a number in
                // the locale's format, a number with a decimal point, a date in the locale's
                // format, then an ISO date.
                if (TryStrToFloat(s, d) || TryStrToFloat(s, d, dot))
                    v.Number = d;
                else if (TryStrToDate(s, dt, FormatSettings()))
                    v.Number = dt.Val;
                else {
                    try {
                        v.Number = ISOToDateTime(s).Val;
                    } catch (const EConvertError&) {
                        Fail(t, "'" + t.Text + "' não é um número nem uma data");
                    }
                }
                break;
            }
            case TClass::Boolean: {
                v.Kind = TValueView::TKind::Boolean;
                std::string s = Trim(t.Text);
                double n = 0;
                // Accepts 'True' and 'False' in quotes and in any case, or an unquoted number,
                // where 0 is false and anything else true. An unquoted True is a name token and is
                // looked up as a field instead.
                if (SameText(s, "True") ||
                    (t.Kind == TTok::Number && TryCTextToFloat(s, n) && n != 0))
                    v.Bool = true;
                else if (SameText(s, "False") || (t.Kind == TTok::Number))
                    v.Bool = false;
                else
                    Fail(t, "'" + t.Text + "' não é um valor lógico");
                break;
            }
        }
    }

    TLexer lex_;
    const std::vector<TFilterField>& fields_;
    std::vector<std::unique_ptr<TFilterExpr::Node>>& nodes_;
    bool noPartial_;
    std::vector<TToken> toks_;
    size_t pos_ = 0;
    int nesting_ = 0;
};

}  // namespace

// The text and the field list are needed only during this call, because nodes keep indexes and
// copies of literals. Those indexes are what Matches passes to the row reader, so the reader must
// number the fields in the order of this list. If parsing throws, the nodes made so far are freed
// with the member vector.
TFilterExpr::TFilterExpr(std::string_view text, const std::vector<TFilterField>& fields,
                         bool caseInsensitive, bool noPartialCompare)
    : caseInsensitive_(caseInsensitive) {
    TParser p(text, fields, nodes_, noPartialCompare);
    root_ = p.ParseAll();
}

TFilterExpr::~TFilterExpr() = default;

namespace {

// Evaluates the tree for one row. Logic has two values, not three: a comparison with Null is
// false, and NOT turns that into true, so "NOT (A = 1)" accepts a row where A is Null while "A <>
// 1" does not.
struct TEval {
    const TRowReader& Row;
    bool CaseInsensitive;
    TValueView& Lv;
    TValueView& Rv;

    // Returns the literal in place, or the field's value read into tmp. The two sides of a
    // comparison need different buffers, or reading the right field would overwrite the left value
    // before they are compared.
    const TValueView& SideValue(const TFilterExpr::Node::TSide& s, TValueView& tmp) {
        if (s.Field < 0)
            return s.Literal;
        Row.Read(s.Field, tmp);
        if (s.TrimRight && tmp.Kind == TValueView::TKind::Text)
            tmp.Text = TrimBlanksRight(tmp.Text);
        return tmp;
    }

    bool Eval(const TFilterExpr::Node* n) {
        using K = TFilterExpr::Node::TKind;
        switch (n->Kind) {
            case K::And:
                // Stops at the first false item, so fields of later items are not read. Or stops
                // likewise at the first true one.
                for (const TFilterExpr::Node* item : n->Items)
                    if (!Eval(item))
                        return false;
                return true;
            case K::Or:
                for (const TFilterExpr::Node* item : n->Items)
                    if (Eval(item))
                        return true;
                return false;
            case K::Not:
                return !Eval(n->A);
            case K::IsNull: {
                Row.Read(n->L.Field, Lv);
                // The inequality works as an exclusive or: for a Null value, IS NULL gives true !=
                // false, which is true, and IS NOT NULL gives true != true, which is false.
                return (Lv.Kind == TValueView::TKind::Null) != n->Negate;
            }
            case K::BoolField: {
                Row.Read(n->L.Field, Lv);
                return Lv.Kind == TValueView::TKind::Boolean && Lv.Bool;
            }
            case K::Compare: {
                const TValueView& a = SideValue(n->L, Lv);
                const TValueView& b = SideValue(n->R, Rv);
                // Comes before any look at the operator, so <> with a Null side is false as well,
                // and so are two Null fields compared with =.
                if (a.Kind == TValueView::TKind::Null || b.Kind == TValueView::TKind::Null)
                    return false;
                int c;
                switch (n->Class) {
                    case TClass::Text: {
                        std::string_view bt = n->R.TrimRight ? b.Text : b.Text;
                        // The prefix is used with its blanks: 'A *' asks for a blank after the A.
                        // SideValue has already cut the padding from a fixed-length field on the
                        // left.
                        if (n->Prefix) {
                            bool m = StartsWithText(a.Text, bt, CaseInsensitive);
                            return n->Op == TOp::Eq ? m : !m;
                        }
                        std::string_view at = a.Text;
                        // One fixed-length field is enough to ignore trailing blanks on both
                        // sides, so a stored "AB   " equals the literal 'AB '. Between ordinary
                        // text fields and literals trailing blanks count.
                        if (n->L.TrimRight || n->R.TrimRight) {
                            at = TrimBlanksRight(at);
                            bt = TrimBlanksRight(bt);
                        }
                        c = CompareValueText(at, bt, CaseInsensitive);
                        break;
                    }
                    case TClass::Number:
                        c = a.Number < b.Number ? -1 : (a.Number > b.Number ? 1 : 0);
                        break;
                    case TClass::Boolean:
                        // False sorts before true.
                        c = a.Bool == b.Bool ? 0 : (a.Bool ? 1 : -1);
                        break;
                    default:
                        c = 0;
                }
                switch (n->Op) {
                    case TOp::Eq:
                        return c == 0;
                    case TOp::Ne:
                        return c != 0;
                    case TOp::Lt:
                        return c < 0;
                    case TOp::Gt:
                        return c > 0;
                    case TOp::Le:
                        return c <= 0;
                    case TOp::Ge:
                        return c >= 0;
                }
                return false;
            }
        }
        return false;
    }
};

}  // namespace

// Const for callers, yet it reads values into the members left_ and right_, so calls on the same
// expression must not overlap, from another thread or from within the row reader. What a call
// leaves in these buffers has no meaning for the next.
bool TFilterExpr::Matches(const TRowReader& row) const {
    if (!root_)
        return true;
    TEval e{row, caseInsensitive_, left_, right_};
    return e.Eval(root_);
}

}  // namespace orcev
