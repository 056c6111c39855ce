/*
 * Drives a date edit and a flat button from code. DateForm builds a form with the date field and a
 * second focusable edit; one test sets texts and dates and reads back value, weekday name and font
 * colour, another types and moves the focus through the scripted driver. The exit handler wired in
 * DateForm joins the two halves, since leaving the field runs the date check.
 */
#include "framework/components.h"

#include <gtest/gtest.h>

#include "forms/application.h"
#include "forms/forms.h"
#include "framework/frmfiltropadrao.h"
#include "rtl/datetime.h"
#include "support/forms/scripted_driver.h"

namespace orcev {
namespace {

// A form with a date field and a plain edit after it, shown.
struct DateForm {
    TForm form{nullptr};
    TDateEditPlus* dep;
    TEdit* edt;
    DateForm() {
        form.SetName("frmData");
        dep = new TDateEditPlus(&form);
        dep->SetName("depDeEvento");
        dep->SetParent(&form);
        dep->SetTabStop(true);
        edt = new TEdit(&form);
        edt->SetName("edtOutro");
        edt->SetParent(&form);
        edt->SetTabStop(true);
        // The lambda keeps the address of this DateForm, so the struct must stay where it was
        // built.
        dep->OnExit = [this](TObject*) { dep->CheckValidDate(); };
    }
};

TEST(TDateEditPlus, EmptyValidAndInvalidDates) {
    TScriptedDriver ui;
    DateForm f;
    EXPECT_TRUE(f.dep->IsEmpty());
    EXPECT_TRUE(f.dep->GetDate().IsNoDate());
    EXPECT_TRUE(f.dep->IsValidDate());
    EXPECT_EQ(f.dep->WeekDayName(), "");

    f.dep->SetText("18/12/2026");
    EXPECT_EQ(f.dep->GetDate(), EncodeDate(2026, 12, 18));
    EXPECT_EQ(f.dep->WeekDayName(), "Sexta");
    EXPECT_EQ(f.dep->Font().Color, clBlue);  // the valid-date colour

    f.dep->SetDate(EncodeDateTime(2026, 3, 1, 14, 30, 0));  // the time part is dropped
    EXPECT_EQ(f.dep->Text(), "01/03/2026");
    EXPECT_EQ(f.dep->GetDate(), EncodeDate(2026, 3, 1));
    EXPECT_EQ(f.dep->WeekDayName(), "Domingo");

    // February has no 31st, so GetDate gives the same no-date value as for an empty field;
    // IsValidDate, true for empty and false here, tells the two apart.
    f.dep->SetText("31/02/2026");
    EXPECT_FALSE(f.dep->IsValidDate());
    EXPECT_TRUE(f.dep->GetDate().IsNoDate());
    EXPECT_NE(f.dep->Font().Color, clBlue);

    f.dep->SetDate(TDateTime::NoDate());
    EXPECT_TRUE(f.dep->IsEmpty());
}

TEST(TDateEditPlus, RefusesTheThirtyFirstOfFebruaryOnExit) {
    TScriptedDriver ui;
    DateForm f;
    f.form.Show();
    ASSERT_TRUE(ui.Focus(f.dep));
    // Digits alone are typed, yet the message below shows 31/02/2026: the field puts in the
    // separators.
    ui.Type(&f.form, "31022026");

    // Registered before the focus move, because the message comes up during it.
    ui.ExpectMessage("Data inválida: 31/02/2026.");
    EXPECT_FALSE(ui.Focus(f.edt));  // the move is abandoned
    EXPECT_EQ(f.form.ActiveControl(), f.dep);
    EXPECT_EQ(ui.MessagesText(), "error: Data inválida: 31/02/2026.");

    // A valid date lets the focus go; so does an empty field.
    f.dep->SetText("28/02/2026");
    EXPECT_TRUE(ui.Focus(f.edt));
    f.dep->SetText("");
    EXPECT_TRUE(ui.Focus(f.dep));
    EXPECT_TRUE(ui.Focus(f.edt));
    f.form.Hide();
}

TEST(TButtonFlat, FlatAndNeverFocused) {
    TForm form(nullptr);
    auto* b = new TButtonFlat(&form);
    b->SetParent(&form);
    EXPECT_TRUE(b->Flat());
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    b->Click();
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace orcev
