#pragma once

#include <functional>
#include <string>
#include <vector>

#include "forms/stdctrls.h"
#include "rtl/datetime.h"

namespace orcev {

// A flat tool button: a speed button drawn flat, taking no focus.
class TButtonFlat : public TSpeedButton {
public:
    explicit TButtonFlat(TComponent* owner);
};

// A date field "dd/mm/yyyy" with an empty state. Typing goes through the
// mask "!99/99/9999;1;_"; an all-blank field is empty. The text shows in
// ValidDateColor while it is a valid date. Dates carry no time part.
class TDateEditPlus : public TMaskEdit {
public:
    explicit TDateEditPlus(TComponent* owner);

    // The date in the field: TDateTime::NoDate() when it is empty or does
    // not hold a valid date (CheckValidDate tells the two apart).
    TDateTime GetDate() const;
    // Shows the date (its day only); NoDate() empties the field.
    void SetDate(TDateTime date);
    bool IsEmpty() const;
    // True for an empty field or a valid date.
    bool IsValidDate() const;
    // An invalid date ("31/02/2026") is reported through MensErro, which
    // abandons the action; the field gets the focus first when it can.
    void CheckValidDate();

    // Names of the week days, Sunday first; WeekDayName() names the day of
    // the date in the field ("" when there is none).
    const std::vector<std::string>& WeekDayNames() const { return weekDays_; }
    void SetWeekDayNames(std::vector<std::string> names) { weekDays_ = std::move(names); }
    std::string WeekDayName() const;

    TColor ValidDateColor() const { return validColor_; }
    void SetValidDateColor(TColor color);
    // The class library's setting kept for the layout: dates never carry a
    // time part here, whatever it says.
    bool TimeSaving = false;

    void SetText(const std::string& text) override;
    void HandleKeyPress(char32_t key) override;

protected:
    void DeleteChar(bool back) override;

private:
    void UpdateColor();
    std::vector<std::string> weekDays_;
    TColor validColor_ = clBlue;
    TColor plainColor_ = clWindowText;
};

}  // namespace orcev
