#include "framework/components.h"

#include <cstdio>

#include "forms/forms.h"
#include "framework/services.h"

namespace orcev {

// ---- TButtonFlat --------------------------------------------------------------

TButtonFlat::TButtonFlat(TComponent* owner) : TSpeedButton(owner) {
    SetFlat(true);
}

// ---- TDateEditPlus --------------------------------------------------------------

namespace {

// The field's text as "dd/mm/yyyy": typed through the mask it holds the
// slashes; set without them ("31022026") it is read the same way. Blanks
// are empty slots. Anything else comes back as it is.
std::string Normalized(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digits.push_back(c);
        else if (c != '/' && c != ' ' && c != '_')
            return text;
    }
    if (digits.size() != 8)
        return text;
    return digits.substr(0, 2) + "/" + digits.substr(2, 2) + "/" + digits.substr(4, 4);
}

// "dd/mm/yyyy" exactly, digits only, a real day of the calendar.
bool ParseDate(const std::string& raw, TDateTime& out) {
    std::string text = Normalized(raw);
    if (text.size() != 10 || text[2] != '/' || text[5] != '/')
        return false;
    for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9')
            return false;
    int d = (text[0] - '0') * 10 + (text[1] - '0');
    int m = (text[3] - '0') * 10 + (text[4] - '0');
    int y = std::stoi(text.substr(6, 4));
    return TryEncodeDate(y, m, d, out);
}

}  // namespace

TDateEditPlus::TDateEditPlus(TComponent* owner)
    : TMaskEdit(owner), weekDays_{"Domingo", "Segunda", "Terça", "Quarta",
                                  "Quinta",  "Sexta",   "Sábado"} {
    SetEditMask("99/99/9999;1;_");
    plainColor_ = Font().Color;
}

bool TDateEditPlus::IsEmpty() const {
    for (char c : Text())
        if (c != ' ' && c != '/' && c != '_' && c != '\t')
            return false;
    return true;
}

TDateTime TDateEditPlus::GetDate() const {
    TDateTime d;
    if (IsEmpty() || !ParseDate(Text(), d))
        return TDateTime::NoDate();
    return d;
}

void TDateEditPlus::SetDate(TDateTime date) {
    if (date.IsNoDate()) {
        SetText("");
        return;
    }
    TDateParts p = DecodeDateTime(date);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", p.Day, p.Month, p.Year);
    SetText(buf);
}

bool TDateEditPlus::IsValidDate() const {
    TDateTime d;
    return IsEmpty() || ParseDate(Text(), d);
}

void TDateEditPlus::CheckValidDate() {
    if (IsValidDate())
        return;
    if (!Focused() && CanFocus()) {
        try {
            SetFocus();
        } catch (const Exception&) {
            // The focus could not move (a handler kept it): report all the same.
        }
    }
    MensErro("Data inválida: " + Normalized(Text()) + ".", true);
}

std::string TDateEditPlus::WeekDayName() const {
    TDateTime d = GetDate();
    if (d.IsNoDate())
        return {};
    int dow = DayOfWeek(d);  // 1 = Sunday
    if (dow < 1 || dow > static_cast<int>(weekDays_.size()))
        return {};
    return weekDays_[static_cast<size_t>(dow - 1)];
}

void TDateEditPlus::SetValidDateColor(TColor color) {
    validColor_ = color;
    UpdateColor();
}

// Every way the text changes (set by code, typed, deleted) updates the colour.
void TDateEditPlus::SetText(const std::string& text) {
    TMaskEdit::SetText(text);
    UpdateColor();
}

void TDateEditPlus::HandleKeyPress(char32_t key) {
    TMaskEdit::HandleKeyPress(key);
    UpdateColor();
}

void TDateEditPlus::DeleteChar(bool back) {
    TMaskEdit::DeleteChar(back);
    UpdateColor();
}

void TDateEditPlus::UpdateColor() {
    TFont f = Font();
    f.Color = (!IsEmpty() && IsValidDate()) ? validColor_ : plainColor_;
    if (!(f == Font()))
        SetFont(f);
}

}  // namespace orcev
