/*
 * Drives a client data set through loading, editing, posting, filtering, searching and navigating,
 * and checks the events, rows and changes that result. Most tests share the Labour fixture:
 * Packet() supplies rows, Record() hooks the events to one log, and Log(), Rows() and Changes()
 * turn the outcome into text that is compared whole. Log() empties the log as it reads it, so an
 * expectation covers only what happened since the previous call, and a load done before Record()
 * leaves no trace. The filter table runs twice, the second time under another process locale. The
 * last tests watch data links, field character rules and a data source that outlives its data set.
 */
#include "data/dataset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <utility>

#include "data/datasource.h"
#include "rtl/utf8.h"
#include "support/locale/hostile_locale.h"

namespace orcev {
namespace {

// The labour list of a budget, as the maintenance window declares it (a
// subset of its fields).
struct Labour : testing::Test {
    TClientDataSet cds;
    TDataSource dts;
    std::vector<std::string> log;
    // Switched off by tests that care about state changes only; both scroll handlers then stay
    // silent and the expected texts stay short.
    bool logScroll = true;

    // Declares the fields but leaves the data set closed, so a test has to load a packet before it
    // can move or edit. The order of the fields is the order of the values that Changes() prints.
    Labour() {
        // The name is the prefix of the error messages checked further down, such as
        // "cdsConteudoOrcamento: Campo 'NOPE' não encontrado".
        cds.Name = "cdsConteudoOrcamento";
        cds.AddField<TStringField>("CDFILIAL", 4);
        cds.AddField<TStringField>("NRORCAEVENTO", 10);
        cds.AddField<TFixedCharField>("NRSEQORCAEVE", 2);
        cds.AddField<TStringField>("NRTURNO", 2)->SetDisplayLabel("Turno");
        cds.AddField<TStringField>("CDARVPROD", 20);
        cds.AddField<TFloatField>("QTPRODMOBRA")->SetDisplayFormat("#,##0.00");
        cds.AddField<TStringField>("IDMOBRAEXTRA", 1);
        dts.SetDataSet(&cds);
    }

    // The default three rows are 1/01010001, 2/01010002 and 1/02020001 with quantities 1.5, 3 and
    // 4.5; a fourth would be 2/01010003 with 6. Only the first is marked "N", the others "S". Zero
    // rows still give a packet with all its columns. Many expected texts rest on these values, so
    // a change here reaches far.
    static std::shared_ptr<TDataPacket> Packet(int rows = 3) {
        auto p = std::make_shared<TDataPacket>(std::vector<TPacketField>{
            {"CDFILIAL", TFieldType::String, 4},
            {"NRORCAEVENTO", TFieldType::String, 10},
            {"NRSEQORCAEVE", TFieldType::FixedChar, 2},
            {"NRTURNO", TFieldType::String, 2},
            {"CDARVPROD", TFieldType::String, 20},
            {"QTPRODMOBRA", TFieldType::Float, 0},
            {"IDMOBRAEXTRA", TFieldType::String, 1},
            {"EXTRA", TFieldType::Integer, 0},  // not in the list: ignored
        });
        const char* codes[] = {"01010001", "01010002", "02020001", "01010003"};
        for (int i = 0; i < rows; ++i)
            p->AppendRow({"0001", "0000012345", "01", std::to_string(1 + i % 2), codes[i % 4],
                          1.5 * (i + 1), i == 0 ? "N" : "S", i});
        return p;
    }

    // Assigns all the handlers at once, so a test that wants its own BeforePost or AfterPost must
    // set it after calling this, or it would be overwritten.
    void Record() {
        auto on = [this](const char* name) {
            // Only the pointer to the name is captured, which holds because the names passed in
            // are string literals.
            return [this, name](TDataSet*) { log.push_back(name); };
        };
        cds.BeforeOpen = on("BeforeOpen");
        cds.AfterOpen = on("AfterOpen");
        cds.BeforeClose = on("BeforeClose");
        cds.AfterClose = on("AfterClose");
        cds.BeforeInsert = on("BeforeInsert");
        cds.AfterInsert = on("AfterInsert");
        cds.BeforeEdit = on("BeforeEdit");
        cds.AfterEdit = on("AfterEdit");
        cds.BeforePost = on("BeforePost");
        cds.AfterPost = on("AfterPost");
        cds.BeforeCancel = on("BeforeCancel");
        cds.AfterCancel = on("AfterCancel");
        cds.BeforeDelete = on("BeforeDelete");
        cds.AfterDelete = on("AfterDelete");
        cds.OnNewRecord = on("OnNewRecord");
        cds.BeforeScroll = [this](TDataSet*) {
            if (logScroll)
                log.push_back("BeforeScroll");
        };
        cds.AfterScroll = [this](TDataSet* ds) {
            if (!logScroll)
                return;
            // The code of the row arrived at shows where the cursor went. A row just inserted has
            // no code yet and logs a plain "AfterScroll", as does a move to any row whose code is
            // empty.
            std::string code = ds->FieldByName("CDARVPROD")->AsString();
            log.push_back(code.empty() ? "AfterScroll" : "AfterScroll(" + code + ")");
        };
        // State changes are logged from the data source, not from the data set, which places them
        // between the Before and After events of the same operation.
        dts.OnStateChange = [this](TDataSource* s) {
            log.push_back(std::string("State(") + DataSetStateName(s->State()) + ")");
        };
    }

    // Reads and empties in one go. A bare call, such as the one after Last() in the insert test,
    // throws away the events of the preparation.
    std::string Log() {
        std::string s;
        for (const auto& e : log) s += (s.empty() ? "" : " | ") + e;
        log.clear();
        return s;
    }

    // The rows as NRTURNO/CDARVPROD pairs, cursor kept.
    std::string Rows() {
        std::string s;
        // Display rows are those that pass the filter, plus a row still being inserted.
        // RecordCount differs on that point: it stays at 3 while an appended row waits for its
        // post.
        for (int r = 0; r < cds.DisplayRowCount(); ++r) {
            if (r)
                s += ' ';
            s += cds.DisplayRowText(r, cds.FieldByName("NRTURNO")) + "/" +
                 cds.DisplayRowText(r, cds.FieldByName("CDARVPROD"));
        }
        return s;
    }

    // Writes the changes in the order of the delta: an insert with its new values, a delete with
    // its old ones, an update with both around an arrow. DebugString quotes texts, so '1' and the
    // number 1 can be told apart, and an unset field shows as Null.
    static std::string Changes(const TDeltaPacket& d) {
        std::string s;
        auto row = [](const std::vector<Variant>& r) {
            std::string t = "[";
            for (size_t i = 0; i < r.size(); ++i) t += (i ? "," : "") + r[i].DebugString();
            return t + "]";
        };
        for (const auto& c : d.Changes()) {
            if (!s.empty())
                s += " ";
            switch (c.Op) {
                case TDeltaPacket::TOp::Insert:
                    s += "insert" + row(c.New);
                    break;
                case TDeltaPacket::TOp::Update:
                    s += "update" + row(c.Old) + "->" + row(c.New);
                    break;
                case TDeltaPacket::TOp::Delete:
                    s += "delete" + row(c.Old);
                    break;
            }
        }
        return s;
    }

    // The data set must be in insert or edit state, since fields refuse values while browsing.
    // Fields not set here stay Null in the delta. The quantity goes in as typed text with a
    // decimal comma and is read as 2.5.
    void FillNewRow(const char* turno, const char* codigo) {
        cds.FieldByName("NRTURNO")->SetAsString(turno);
        cds.FieldByName("CDARVPROD")->SetAsString(codigo);
        cds.FieldByName("QTPRODMOBRA")->SetText("2,5");
    }
};

TEST_F(Labour, LoadReplacesRowsAndMovesToTheFirst) {
    Record();
    cds.LoadPacket(Packet());
    EXPECT_EQ(Log(), "BeforeOpen | State(dsBrowse) | AfterOpen | AfterScroll(01010001)");
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(cds.RecNo(), 1);
    EXPECT_TRUE(cds.Bof());
    EXPECT_FALSE(cds.Eof());

    // A second load closes and reopens: the state changes twice.
    cds.SetData(Variant(std::shared_ptr<const TDataPacket>(Packet(1))));
    EXPECT_EQ(Log(),
              "BeforeClose | State(dsInactive) | AfterClose | BeforeOpen | State(dsBrowse) | "
              "AfterOpen | AfterScroll(01010001)");
    EXPECT_EQ(cds.RecordCount(), 1);

    // An empty packet opens without a move to a row.
    cds.LoadPacket(Packet(0));
    EXPECT_EQ(Log(),
              "BeforeClose | State(dsInactive) | AfterClose | BeforeOpen | State(dsBrowse) | "
              "AfterOpen");
    EXPECT_TRUE(cds.IsEmpty());
    // An empty data set is at both ends at once, so a loop on Eof does not start. Reading a field
    // there gives null instead of an error.
    EXPECT_TRUE(cds.Eof() && cds.Bof());
    EXPECT_TRUE(cds.FieldByName("NRTURNO")->IsNull());
}

TEST_F(Labour, LoadRefusesAPacketWithoutEveryDataFieldAndKeepsTheRows) {
    cds.AddCalcField<TStringField>("CDNMORCAMOBRA", 60);  // never expected in a packet
    cds.LoadPacket(Packet());
    // Leaves the cursor on the second row, so that the RecNo of 2 checked at the end proves a
    // refused load keeps the position as well as the rows.
    cds.Next();
    Record();
    // The first packet lacks several fields, and the message names the first one missing in field
    // order. The second has them all, but brings text for the float field.
    struct Case {
        std::vector<TPacketField> fields;
        const char* message;
    } cases[] = {
        {{{"CDFILIAL", TFieldType::String, 4}},
         "cdsConteudoOrcamento: Campo 'NRORCAEVENTO' não encontrado no pacote de dados"},
        {{{"CDFILIAL", TFieldType::String, 4},
          {"NRORCAEVENTO", TFieldType::String, 10},
          {"NRSEQORCAEVE", TFieldType::String, 2},
          {"NRTURNO", TFieldType::String, 2},
          {"CDARVPROD", TFieldType::String, 20},
          {"QTPRODMOBRA", TFieldType::String, 10},
          {"IDMOBRAEXTRA", TFieldType::String, 1}},
         "cdsConteudoOrcamento: O campo 'QTPRODMOBRA' é float, mas o pacote de dados traz string"},
    };
    for (const auto& c : cases) {
        try {
            cds.LoadPacket(std::make_shared<TDataPacket>(c.fields));
            ADD_FAILURE() << c.message;
        } catch (const EPacketError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // A wider packet column is taken only when its texts fit the field.
    auto wide = std::make_shared<TDataPacket>(
        std::vector<TPacketField>{{"CDFILIAL", TFieldType::String, 0},
                                  {"NRORCAEVENTO", TFieldType::String, 0},
                                  {"NRSEQORCAEVE", TFieldType::FixedChar, 2},
                                  {"NRTURNO", TFieldType::String, 2},
                                  {"CDARVPROD", TFieldType::String, 20},
                                  {"QTPRODMOBRA", TFieldType::Integer, 0},
                                  {"IDMOBRAEXTRA", TFieldType::String, 1}});
    // "00001" has five characters and CDFILIAL holds four.
    wide->AppendRow({"00001", "1", "01", "1", "X", 1, "S"});
    EXPECT_THROW(cds.LoadPacket(wide), EPacketError);
    // An empty log shows that the packet is checked before the data set begins to close; a check
    // made later would already have fired BeforeClose and lost the rows.
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(cds.RecNo(), 2);
    EXPECT_EQ(cds.FieldByName("CDARVPROD")->AsString(), "01010002");
}

TEST_F(Labour, InsertPostWhoseAfterPostSendsNothingAndMerges) {
    cds.LoadPacket(Packet());
    Record();
    // Replaces the recording handler. The state is already dsBrowse when it runs, the new row is
    // in the change log, and the handler may read the delta and merge it before Post returns.
    // After the merge the count is 0 and the later delta is empty.
    cds.AfterPost = [this](TDataSet*) {
        log.push_back("AfterPost(ChangeCount=" + std::to_string(cds.ChangeCount()) + ")");
        log.push_back("Delta " + Changes(*cds.DeltaPacket()));
        cds.MergeChangeLog();
        log.push_back("Merge(ChangeCount=" + std::to_string(cds.ChangeCount()) + ")");
    };
    cds.Last();
    // Moves to the third row, so that the insert lands in front of it: the new row takes number 3
    // and 02020001 moves to 4.
    Log();
    cds.Insert();
    FillNewRow("2", "01010001");
    cds.Post();
    EXPECT_EQ(Log(),
              "BeforeInsert | BeforeScroll | State(dsInsert) | OnNewRecord | AfterInsert | "
              "AfterScroll | BeforePost | State(dsBrowse) | AfterPost(ChangeCount=1) | "
              "Delta insert[Null,Null,Null,'2','01010001',2.5,Null] | Merge(ChangeCount=0)");
    // Insert puts the row before the current one; the cursor stays on it.
    EXPECT_EQ(Rows(), "1/01010001 2/01010002 2/01010001 1/02020001");
    EXPECT_EQ(cds.RecNo(), 3);
    EXPECT_EQ(Changes(*cds.DeltaPacket()), "");
}

TEST_F(Labour, ThrowingBeforePostKeepsTheRowInInsertStateWithItsValues) {
    cds.LoadPacket(Packet());
    Record();
    // While true, the handler refuses the post; clearing it later shows that the very same pending
    // row can then be posted without typing it again.
    bool refuse = true;
    cds.BeforePost = [&](TDataSet*) {
        log.push_back("BeforePost");
        if (refuse)
            throw EDatabaseError("Turno não cadastrado.");
    };
    cds.Append();
    FillNewRow("9", "01010009");
    EXPECT_THROW(cds.Post(), EDatabaseError);
    // The log ends at BeforePost: with the exception there is no State(dsBrowse) and no AfterPost,
    // and the checks below find the row still pending with its values and no change counted.
    EXPECT_EQ(Log(),
              "BeforeInsert | BeforeScroll | State(dsInsert) | OnNewRecord | AfterInsert | "
              "AfterScroll | BeforePost");
    EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
    EXPECT_TRUE(cds.Modified());
    EXPECT_EQ(cds.FieldByName("NRTURNO")->AsString(), "9");
    EXPECT_EQ(cds.FieldByName("QTPRODMOBRA")->AsFloat(), 2.5);
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(cds.RecordCount(), 3);

    refuse = false;
    cds.Post();
    EXPECT_EQ(Log(), "BeforePost | State(dsBrowse) | AfterPost");
    EXPECT_EQ(cds.ChangeCount(), 1);
    EXPECT_EQ(Rows(), "1/01010001 2/01010002 1/02020001 9/01010009");
}

TEST_F(Labour, DeleteAndAThrowingBeforeDelete) {
    cds.LoadPacket(Packet());
    cds.Next();
    Record();
    // An exception in BeforeDelete calls the deletion off before anything moves, so the log holds
    // that single event and both the row and the change count are untouched.
    cds.BeforeDelete = [this](TDataSet*) {
        log.push_back("BeforeDelete");
        throw EAbort();
    };
    EXPECT_THROW(cds.Delete(), EAbort);
    EXPECT_EQ(Log(), "BeforeDelete");
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(cds.ChangeCount(), 0);

    cds.BeforeDelete = [this](TDataSet*) { log.push_back("BeforeDelete"); };
    // The cursor lands on the row that followed the deleted one, 02020001. The change carries the
    // loaded values of the second row, with its quantity of 1.5 * 2 = 3.
    cds.Delete();
    EXPECT_EQ(Log(), "BeforeDelete | BeforeScroll | AfterDelete | AfterScroll(02020001)");
    EXPECT_EQ(Rows(), "1/01010001 1/02020001");
    EXPECT_EQ(Changes(*cds.DeltaPacket()), "delete['0001','0000012345','01','2','01010002',3,'S']");
}

TEST_F(Labour, CancelOfAnInsertGoesBackToTheRowItLeft) {
    cds.LoadPacket(Packet());
    cds.Next();
    Record();
    cds.Insert();
    FillNewRow("1", "X");
    // The pending row already shows in front of the row that was current, although it has not been
    // posted.
    EXPECT_EQ(Rows(), "1/01010001 1/X 2/01010002 1/02020001");
    cds.Cancel();
    EXPECT_EQ(Log(),
              "BeforeInsert | BeforeScroll | State(dsInsert) | OnNewRecord | AfterInsert | "
              "AfterScroll | BeforeCancel | BeforeScroll | State(dsBrowse) | AfterCancel | "
              "AfterScroll(01010002)");
    EXPECT_EQ(Rows(), "1/01010001 2/01010002 1/02020001");
    EXPECT_EQ(cds.RecNo(), 2);
    EXPECT_EQ(cds.ChangeCount(), 0);
    // Cancelling an edit moves nothing: no scroll events.
    cds.Edit();
    cds.FieldByName("CDARVPROD")->SetAsString("X");
    cds.Cancel();
    EXPECT_EQ(Log(),
              "BeforeEdit | State(dsEdit) | AfterEdit | BeforeCancel | State(dsBrowse) | "
              "AfterCancel");
    EXPECT_EQ(cds.FieldByName("CDARVPROD")->AsString(), "01010002");
}

TEST_F(Labour, InsertWhileEditingPostsFirstAndAnUntouchedInsertIsCancelled) {
    cds.LoadPacket(Packet());
    Record();
    logScroll = false;
    cds.Edit();
    cds.FieldByName("QTPRODMOBRA")->SetAsFloat(7);
    // The edit has changed a value, so Insert posts it before opening the new row. That post is
    // the one change counted at the end; the two inserts below leave none.
    cds.Insert();
    EXPECT_EQ(Log(),
              "BeforeEdit | State(dsEdit) | AfterEdit | BeforePost | State(dsBrowse) | "
              "AfterPost | BeforeInsert | State(dsInsert) | OnNewRecord | AfterInsert");
    // Values written in OnNewRecord or the state change do not count as a change.
    cds.Append();
    EXPECT_EQ(Log(),
              "BeforeCancel | State(dsBrowse) | AfterCancel | BeforeInsert | State(dsInsert) | "
              "OnNewRecord | AfterInsert");
    // Leaving an insert in which nothing was typed cancels it instead of posting an empty row, so
    // the count of rows stays at 3.
    cds.CheckBrowseMode();
    EXPECT_EQ(Log(), "BeforeCancel | State(dsBrowse) | AfterCancel");
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(cds.ChangeCount(), 1);
}

TEST_F(Labour, StateChangeHandlerMarksNewRowsAndCancelsEditsOfOriginalRows) {
    // As the maintenance window does: new rows are extra ("S"); an original
    // row ("N") never stays in edit.
    cds.LoadPacket(Packet());
    Record();
    logScroll = false;
    // Set after Record(), which would replace it. Cancel runs inside the state change, while
    // Edit() is still under way, so AfterEdit does not fire and Edit() returns with the data set
    // back in browse. Code that calls Edit() cannot take dsEdit for granted afterwards.
    dts.OnStateChange = [this](TDataSource* s) {
        log.push_back(std::string("State(") + DataSetStateName(s->State()) + ")");
        if (s->State() == TDataSetState::dsEdit &&
            cds.FieldByName("IDMOBRAEXTRA")->AsString() == "N")
            cds.Cancel();
        if (s->State() == TDataSetState::dsInsert)
            cds.FieldByName("IDMOBRAEXTRA")->SetAsString("S");
    };
    cds.Edit();
    EXPECT_EQ(Log(), "BeforeEdit | State(dsEdit) | BeforeCancel | State(dsBrowse) | AfterCancel");
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    cds.Append();
    EXPECT_EQ(cds.FieldByName("IDMOBRAEXTRA")->DisplayText(), "S");
    // The "S" written by the handler does not mark the row as modified, so an otherwise untouched
    // new row can still be dropped silently.
    EXPECT_FALSE(cds.Modified());
}

TEST_F(Labour, OldValueBeforeDuringAndAfterPostAndAfterMerge) {
    cds.LoadPacket(Packet());
    TField* f = cds.FieldByName("CDARVPROD");
    // Shows the old and the current value side by side. The old one stays the loaded '01010001'
    // through edit and post, and only the merge moves it on to '09090009'. A new row has no old
    // value, so it reads Null even after its post, until a merge.
    auto show = [&] { return f->OldValue().DebugString() + "/" + f->AsVariant().DebugString(); };
    std::vector<std::string> seen;
    seen.push_back(show());
    cds.Edit();
    f->SetAsString("09090009");
    seen.push_back(show());
    cds.Post();
    seen.push_back(show());
    cds.MergeChangeLog();
    seen.push_back(show());
    cds.Append();
    f->SetAsString("NEW");
    seen.push_back(show());
    cds.Post();
    seen.push_back(show());
    EXPECT_EQ(testing::PrintToString(seen),
              "{ \"'01010001'/'01010001'\", \"'01010001'/'09090009'\", "
              "\"'01010001'/'09090009'\", \"'09090009'/'09090009'\", \"Null/'NEW'\", "
              "\"Null/'NEW'\" }");
}

TEST_F(Labour, ChangeLogKeepsOneChangePerRowInOrderAndCancelUpdatesUndoesIt) {
    cds.LoadPacket(Packet());
    TField* q = cds.FieldByName("QTPRODMOBRA");
    // Traces three rows. The last loaded row goes from 4.5 to 10 and 11 and counts once as an
    // update; row A ends as an insert with 12; row B disappears; the first row is deleted. The
    // delta lists them in the order in which they were first changed.
    cds.Last();
    cds.Edit();
    q->SetAsFloat(10);
    cds.Post();
    cds.Edit();
    q->SetAsFloat(11);
    cds.Post();  // still one update, from the loaded row
    cds.Append();
    FillNewRow("1", "A");
    cds.Post();
    cds.Edit();
    q->SetAsFloat(12);
    cds.Post();  // still one insert
    cds.Append();
    FillNewRow("2", "B");
    cds.Post();
    cds.Delete();  // inserted, then deleted: nothing
    cds.First();
    cds.Delete();
    cds.First();
    cds.Edit();
    cds.Post();  // nothing changed: no change
    EXPECT_EQ(cds.ChangeCount(), 3);
    EXPECT_EQ(Changes(*cds.DeltaPacket()),
              "update['0001','0000012345','01','1','02020001',4.5,'S']->"
              "['0001','0000012345','01','1','02020001',11,'S'] "
              "insert[Null,Null,Null,'1','A',12,Null] "
              "delete['0001','0000012345','01','1','01010001',1.5,'N']");
    EXPECT_EQ(Rows(), "2/01010002 1/02020001 1/A");
    // The Variant form carries the same packet.
    EXPECT_EQ(cds.Delta().AsDelta()->ChangeCount(), 3u);

    // Brings back the deleted row, drops the inserted one and restores the loaded quantity of 4.5,
    // so the rows read as they did after the load.
    cds.CancelUpdates();
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(Rows(), "1/01010001 2/01010002 1/02020001");
    cds.Last();
    EXPECT_EQ(q->AsFloat(), 4.5);
}

TEST_F(Labour, FieldValuesTextsAndErrorsNameTheField) {
    cds.LoadPacket(Packet());
    TField* q = cds.FieldByName("QTPRODMOBRA");
    TField* seq = cds.FieldByName("NRSEQORCAEVE");
    TField* turno = cds.FieldByName("NRTURNO");
    EXPECT_EQ(turno->DisplayLabel(), "Turno");
    EXPECT_EQ(q->DisplayLabel(), "QTPRODMOBRA");
    EXPECT_EQ(q->Alignment(), TAlignment::taRightJustify);
    EXPECT_EQ(cds.FindField("NOPE"), nullptr);
    EXPECT_EQ(cds.FindField("nrturno"), turno);
    try {
        cds.FieldByName("NOPE");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "cdsConteudoOrcamento: Campo 'NOPE' não encontrado");
    }
    EXPECT_THROW(turno->SetAsString("1"), EDatabaseError);  // browse state

    cds.Edit();
    // The display text follows the field's format, with grouping and two decimals, while the edit
    // text is the plain number with a comma. Both use the Brazilian separators.
    q->SetAsFloat(1234.5);
    EXPECT_EQ(q->DisplayText(), "1.234,50");
    EXPECT_EQ(q->Text(), "1234,5");
    q->SetText("0,75");
    EXPECT_EQ(q->AsFloat(), 0.75);
    q->SetText("");
    EXPECT_TRUE(q->IsNull());
    EXPECT_EQ(q->DisplayText(), "");

    // Each text must be refused whole, without taking the digits at its start: "1a" does not
    // become 1. "1.5" fails because the point is not the decimal separator. The field limit counts
    // characters, so "123" is too long for two.
    struct Bad {
        TField* field;
        const char* text;
        const char* message;
    } bad[] = {
        // The field as the user sees it, without the data set's name; its
        // name where it has no label.
        {q, "abc", "'abc' não é um número válido para o campo 'QTPRODMOBRA'"},
        {q, "1.5", "'1.5' não é um número válido para o campo 'QTPRODMOBRA'"},
        {q, "1a", "'1a' não é um número válido para o campo 'QTPRODMOBRA'"},
        {turno, "123",
         "O valor '123' é longo demais para o campo 'Turno' (no máximo 2 caracteres)"},
    };
    for (const auto& b : bad) {
        try {
            b.field->SetText(b.text);
            ADD_FAILURE() << b.text;
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), b.message);
        }
    }
    EXPECT_TRUE(q->IsNull());  // unchanged by the refused texts
    turno->SetAsString("çã");  // two characters, four bytes
    EXPECT_EQ(turno->AsString(), "çã");

    // The display text lays the value into the edit mask; the edit text is the value.
    cds.FieldByName("CDARVPROD")->SetEditMask("99.99.9999;0;_");
    EXPECT_EQ(cds.FieldByName("CDARVPROD")->DisplayText(), "01.01.0001");
    EXPECT_EQ(cds.FieldByName("CDARVPROD")->Text(), "01010001");

    // Fixed-length text reads padded to its size.
    seq->SetAsString("1");
    EXPECT_EQ(seq->AsString(), "1 ");
    // The text-wanted event replaces both texts.
    cds.FieldByName("IDMOBRAEXTRA")->OnGetText = [](TField* sender, std::string& text,
                                                    bool display) {
        // The text arrives already filled in, and the handler replaces it only for "N"; for
        // another value the normal text stands. The flag tells whether the display or the edit
        // text is wanted.
        if (sender->AsString() == "N")
            text = display ? "Original" : "original";
    };
    EXPECT_EQ(cds.FieldByName("IDMOBRAEXTRA")->DisplayText(), "Original");
    EXPECT_EQ(cds.FieldByName("IDMOBRAEXTRA")->Text(), "original");

    // Dates: the locale's text, the display format when given.
    {
        TClientDataSet d;
        TField* dt = d.AddField<TDateTimeField>("DTEVENTO");
        d.CreateDataSet();
        d.Append();
        dt->SetText("18/12/2026");
        EXPECT_EQ(dt->AsDateTime(), EncodeDate(2026, 12, 18));
        EXPECT_EQ(dt->Text(), "18/12/2026");
        dt->SetDisplayFormat("yyyy-mm-dd");
        EXPECT_EQ(dt->DisplayText(), "2026-12-18");
        // The text has the right shape but names a day that does not exist, and it is refused
        // rather than moved into March.
        EXPECT_THROW(dt->SetText("31/02/2026"), EDatabaseError);
        dt->SetText("");
        EXPECT_TRUE(dt->IsNull());
    }

    turno->ReadOnly = true;
    EXPECT_THROW(turno->SetAsString("3"), EDatabaseError);
    turno->ReadOnly = false;
    // The quantity is still null from the empty text above. Setting the flag raises nothing by
    // itself; the check comes with Post, which fails and leaves the row in edit so that the user
    // can fill it in.
    q->Required = true;
    try {
        cds.Post();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "cdsConteudoOrcamento: O campo 'QTPRODMOBRA' deve ter um valor");
    }
    EXPECT_EQ(cds.State(), TDataSetState::dsEdit);
}

// ---------------------------------------------------------------------------
// Filters and Locate

// Options are sets of their own flags: another enum's flag or a bare number
// does not compile where they are expected.
static_assert(std::is_convertible_v<TFilterOption, TFilterOptions>);
static_assert(!std::is_convertible_v<TLocateOption, TFilterOptions>);
static_assert(!std::is_convertible_v<unsigned, TFilterOptions>);
// Without a conversion to bool, code has to ask Has() for a given flag and cannot test the whole
// set by mistake.
static_assert(!std::is_convertible_v<TFilterOptions, bool>);
static_assert((loCaseInsensitive | loPartialKey).With(loCaseInsensitive, false) ==
              TLocateOptions(loPartialKey));
// The intersection of two different flags is the empty set, so neither is left in it.
static_assert(!(TFilterOptions(foCaseInsensitive) & foNoPartialCompare).Has(foCaseInsensitive));

// The expected rows are written the way Rows() prints them. The name becomes part of the test's
// name, so it must be unique and made of letters, digits or underscores.
struct FilterCase {
    const char* name;
    const char* filter;
    TFilterOptions options;
    const char* rows;
};

// The table runs over the three usual rows and 2/D'ÁGUA with quantity 6 and a null IDMOBRAEXTRA.
// Numbers, for example, first keeps 3, 4.5 and 6, then drops 4.5. LessThanText compares character
// by character, so '02020001' is greater than its prefix '02' and stays out.
const FilterCase kFilters[] = {
    {"DuplicateCheckText", " NRTURNO   = '1' AND CDARVPROD = '01010001'", {}, "1/01010001"},
    {"NoMatch", " NRTURNO   = '2' AND CDARVPROD = '01010001'", {}, ""},
    {"DoubledQuote", "CDARVPROD = 'D''ÁGUA'", {}, "2/D'ÁGUA"},
    {"CaseSensitiveByDefault", "CDARVPROD = 'd''água'", {}, ""},
    {"CaseInsensitiveOption", "CDARVPROD = 'd''água'", foCaseInsensitive, "2/D'ÁGUA"},
    {"Or", "NRTURNO = '2' OR CDARVPROD = '02020001'", {}, "2/01010002 1/02020001 2/D'ÁGUA"},
    {"NotAndParentheses", "NOT (NRTURNO = '2') AND (QTPRODMOBRA > 2)", {}, "1/02020001"},
    {"Numbers", "QTPRODMOBRA >= 3 AND QTPRODMOBRA <> 4.5", {}, "2/01010002 2/D'ÁGUA"},
    {"LessThanText", "CDARVPROD < '02'", {}, "1/01010001 2/01010002"},
    {"IsNull", "IDMOBRAEXTRA IS NULL", {}, "2/D'ÁGUA"},
    {"IsNotNull", "IDMOBRAEXTRA IS NOT NULL", {}, "1/01010001 2/01010002 1/02020001"},
    {"PrefixStar", "CDARVPROD = '0101*'", {}, "1/01010001 2/01010002"},
    {"NoPartialCompare", "CDARVPROD = '0101*'", foNoPartialCompare, ""},
    {"FixedCharIgnoresPadding", "NRSEQORCAEVE = '1'", {}, "1/01010001"},
    {"NoBlanksAnywhere", "(NRTURNO='1')AND(CDARVPROD<>'x')", {}, "1/01010001 1/02020001"},
    {"EmptyText", "   ", {}, "1/01010001 2/01010002 1/02020001 2/D'ÁGUA"},
};

class FilterTable : public Labour, public testing::WithParamInterface<FilterCase> {
protected:
    // Both parameterised tests below call this, so they compare the same rows and differ only in
    // the locale.
    void Check(const FilterCase& c);
};

void FilterTable::Check(const FilterCase& c) {
    auto p = Packet();
    // This row brings what the standard ones lack: a quote inside a text, an accented letter for
    // the case tests and a null for IS NULL.
    p->AppendRow({"0001", "0000012345", "1", "2", "D'ÁGUA", 6.0, Variant(), 0});
    // NRSEQORCAEVE "1" of the first row as the server may send it, unpadded.
    auto q = std::make_shared<TDataPacket>(p->Fields());
    for (size_t r = 0; r < p->RowCount(); ++r) {
        std::vector<Variant> row;
        for (size_t f = 0; f < p->Fields().size(); ++f) row.push_back(p->Value(r, f));
        if (r == 0)
            row[2] = "1";
        // The row was built with "1" in this column. Left so, it would match NRSEQORCAEVE = '1' as
        // well, and the padding case would find two rows instead of one.
        if (r == 3)
            row[2] = "02";
        q->AppendRow(row);
    }
    cds.LoadPacket(q);
    cds.SetFilterOptions(c.options);
    cds.SetFilter(c.filter);
    cds.SetFiltered(true);
    EXPECT_EQ(Rows(), c.rows);
    // With the filter on, RecordCount counts the rows that pass; switching it off brings all four
    // back without a new load.
    EXPECT_EQ(cds.RecordCount(), cds.DisplayRowCount());
    cds.SetFiltered(false);
    EXPECT_EQ(cds.RecordCount(), 4);
}

TEST_P(FilterTable, SelectsTheRows) {
    Check(GetParam());
}

// The same rows under the locale of the user's desktop, whose C library
// reads "4.5" as 4; the text of a filter is the same whatever it is.
TEST_P(FilterTable, SelectsTheSameRowsUnderTheUsersProcessLocale) {
    // Set up before Check(), so that the load, the reading of the filter and the comparison all
    // run under it. If 4.5 were read as 4, the Numbers case would wrongly keep 1/02020001, whose
    // quantity of 4.5 differs from 4.
    test::HostileLocale locale("pt_BR.UTF-8");
    if (!locale.Ok())
        GTEST_SKIP() << locale.Missing();
    Check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Expressions, FilterTable, testing::ValuesIn(kFilters),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(Labour, MalformedFilterFailsWhenSwitchedOn) {
    cds.LoadPacket(Packet());
    // Positions start at 1, and an error at the end of the text points one past its last
    // character: "NRTURNO = " has ten characters and reports 11. In the accented case NOPE is at
    // 24 by characters, though at 25 by bytes, as Á takes two in UTF-8.
    struct Case {
        const char* filter;
        const char* message;
    } cases[] = {
        {"NRTURNO = '1",
         "Erro na expressão de filtro na posição 11: texto sem a aspa que o "
         "fecha em \"NRTURNO = '1\""},
        {"NRTURNO = ",
         "Erro na expressão de filtro na posição 11: esperava-se um nome de "
         "campo, um texto ou um número, não o fim do texto em \"NRTURNO = \""},
        {"NRTURNO '1'",
         "Erro na expressão de filtro na posição 9: esperava-se um operador de "
         "comparação depois de 'NRTURNO', não o texto '1' em \"NRTURNO '1'\""},
        {"NRTURNOX = '1'",
         "Erro na expressão de filtro na posição 1: campo 'NRTURNOX' não "
         "encontrado em \"NRTURNOX = '1'\""},
        {"(NRTURNO = '1'",
         "Erro na expressão de filtro na posição 15: esperava-se ')', não o "
         "fim do texto em \"(NRTURNO = '1'\""},
        {"NRTURNO = '1' AND",
         "Erro na expressão de filtro na posição 18: esperava-se um nome "
         "de campo, um texto ou um número, não o fim do texto em "
         "\"NRTURNO = '1' AND\""},
        {"NRTURNO == '1'",
         "Erro na expressão de filtro na posição 10: esperava-se um nome de "
         "campo, um texto ou um número, não '=' em \"NRTURNO == '1'\""},
        {"QTPRODMOBRA = 'abc'",
         "Erro na expressão de filtro na posição 15: 'abc' não é um "
         "número nem uma data em \"QTPRODMOBRA = 'abc'\""},
        {"NRTURNO = 1 ; DROP",
         "Erro na expressão de filtro na posição 13: caractere "
         "inesperado ';' em \"NRTURNO = 1 ; DROP\""},
        // positions count characters, also after accented ones
        {"CDARVPROD = 'ÁGUA' AND NOPE = 1",
         "Erro na expressão de filtro na posição 24: campo "
         "'NOPE' não encontrado em \"CDARVPROD = 'ÁGUA' AND "
         "NOPE = 1\""},
    };
    for (const auto& c : cases) {
        // The filter has to be off before the next text is set, since a text given while it is on
        // is checked at once and would throw outside the try block.
        cds.SetFiltered(false);
        cds.SetFilter(c.filter);  // accepted while the filter is off
        try {
            cds.SetFiltered(true);
            ADD_FAILURE() << c.filter;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // A filter that cannot be read is not left half on: it stays off and all the rows remain
        // visible.
        EXPECT_FALSE(cds.Filtered());
        EXPECT_EQ(cds.RecordCount(), 3);
    }
    // Changing the text while the filter is on checks it at once.
    cds.SetFilter("NRTURNO = '1'");
    cds.SetFiltered(true);
    EXPECT_EQ(cds.RecordCount(), 2);
    // The failed change does not fall back to the earlier good filter, which showed two rows; it
    // switches filtering off, and all three show.
    EXPECT_THROW(cds.SetFilter("NRTURNO = "), EDatabaseError);
    EXPECT_FALSE(cds.Filtered());
    EXPECT_EQ(cds.RecordCount(), 3);
}

TEST_F(Labour, LongChainsAreLinearAndNestingHasALimit) {
    cds.LoadPacket(Packet());
    // 100 000 terms: lexed in one pass, evaluated as a loop.
    std::string chain;
    // No row has shift 9, so all the repeated terms are false and the last one decides. The whole
    // chain must be read to get there, and a parser or evaluator that called itself once per term
    // would go 100,000 calls deep.
    for (int i = 0; i < 100000; ++i) chain += "NRTURNO = '9' OR ";
    cds.SetFilter(chain + "CDARVPROD = '01010002'");
    cds.SetFiltered(true);
    EXPECT_EQ(Rows(), "2/01010002");
    cds.SetFiltered(false);
    std::string all;
    // The counterpart for AND: each repeated term is true for all the rows, so again nothing can
    // be decided before the last term.
    for (int i = 0; i < 100000; ++i) all += "NRTURNO <> '9' AND ";
    cds.SetFilter(all + "NRTURNO = '1'");
    cds.SetFiltered(true);
    EXPECT_EQ(Rows(), "1/01010001 1/02020001");
    cds.SetFiltered(false);

    auto nested = [](int levels, const char* open, const char* close) {
        std::string s;
        for (int i = 0; i < levels; ++i) s += open;
        s += "NRTURNO = '1'";
        for (int i = 0; i < levels; ++i) s += close;
        return s;
    };
    // The limit applies to depth and not to the total: the 200 parentheses are closed before the
    // 200 NOTs begin, so both parts are accepted. An even number of NOTs cancels out, which leaves
    // NRTURNO = '1'.
    cds.SetFilter(nested(200, "(", ")") + " AND " + nested(200, "NOT ", ""));
    cds.SetFiltered(true);
    EXPECT_EQ(Rows(), "1/01010001 1/02020001");
    cds.SetFiltered(false);
    // The error points at the element that goes one level too deep. The 201st parenthesis is at
    // 201. A NOT takes four characters with its blank, so the 201st starts at 200 * 4 + 1 = 801.
    // In the last case the parenthesis uses up one level, so the 200th NOT fails, at 1 + 199 * 4 +
    // 1 = 798.
    struct Case {
        std::string filter;
        const char* at;
    } deep[] = {
        {nested(15000, "(", ")"), "posição 201: expressão aninhada em mais de 200 níveis"},
        {nested(15000, "NOT ", ""), "posição 801: expressão aninhada em mais de 200 níveis"},
        {"(" + nested(200, "NOT ", "") + ")", "posição 798: expressão aninhada"}};
    for (const Case& c : deep) {
        cds.SetFilter(c.filter);
        try {
            cds.SetFiltered(true);
            ADD_FAILURE() << "nested too deep, yet accepted";
        } catch (const EDatabaseError& e) {
            EXPECT_THAT(e.what(), testing::HasSubstr(c.at));
        }
        EXPECT_FALSE(cds.Filtered());
    }
}

TEST_F(Labour, LocateOverTheFilteredRows) {
    cds.LoadPacket(Packet(4));
    Record();
    logScroll = true;
    EXPECT_TRUE(cds.Locate("NRTURNO;CDARVPROD", {"2", "01010003"}));
    EXPECT_EQ(cds.RecNo(), 4);
    EXPECT_EQ(Log(), "BeforeScroll | AfterScroll(01010003)");
    // Without loPartialKey the whole value must match. A search that fails has already fired
    // BeforeScroll but brings no AfterScroll, so a BeforeScroll handler cannot assume that a move
    // will follow.
    EXPECT_FALSE(cds.Locate("CDARVPROD", "0101"));
    EXPECT_EQ(cds.RecNo(), 4);  // a failed locate stays
    EXPECT_EQ(Log(), "BeforeScroll");
    // The search finds row 1 although the cursor is on row 4, so it does not merely look forward
    // from the current row.
    EXPECT_TRUE(cds.Locate("CDARVPROD", "0101", loPartialKey));
    EXPECT_EQ(cds.RecNo(), 1);
    // The field name is matched without regard to case in any event; the option is what lets "s"
    // match the value "S". Row 1 holds "N", so row 2 is the first hit.
    EXPECT_TRUE(cds.Locate("idmobraextra", "s", loCaseInsensitive));
    EXPECT_EQ(cds.RecNo(), 2);
    EXPECT_TRUE(cds.Locate("QTPRODMOBRA", 4.5));
    EXPECT_EQ(cds.RecNo(), 3);
    EXPECT_TRUE(cds.Locate("NRSEQORCAEVE", "01"));

    // The duplicate check: filter, then locate among the filtered rows.
    cds.SetFilter(" NRTURNO   = '1' AND CDARVPROD = '02020001'");
    cds.SetFiltered(true);
    Log();
    EXPECT_TRUE(cds.Locate("NRTURNO;CDARVPROD", {"1", "02020001"}, loCaseInsensitive));
    // This row exists in the data, as the first search of the test proved, but the filter hides it
    // and Locate does not see it.
    EXPECT_FALSE(cds.Locate("NRTURNO;CDARVPROD", {"2", "01010003"}, loCaseInsensitive));
    cds.SetFiltered(false);
    // Two fields need two values; a shorter list is an error and not a search by the first field
    // alone.
    EXPECT_THROW(cds.Locate("NRTURNO;CDARVPROD", std::vector<Variant>{"1"}), EDatabaseError);
}

TEST_F(Labour, NavigationBookmarksAndEof) {
    cds.LoadPacket(Packet(4));
    std::string seen;
    // Eof becomes true only when Next finds no further row, not on reaching the last one, so the
    // loop visits all four. The cursor then still stands on row 4.
    while (!cds.Eof()) {
        seen += cds.FieldByName("CDARVPROD")->AsString() + " ";
        cds.Next();
    }
    EXPECT_EQ(seen, "01010001 01010002 02020001 01010003 ");
    EXPECT_EQ(cds.RecNo(), 4);
    // The answer is the distance really moved: from row 4 there are only three rows to go back,
    // whatever was asked for.
    EXPECT_EQ(cds.MoveBy(-10), -3);
    EXPECT_TRUE(cds.Bof());
    cds.SetRecNo(3);
    // A bookmark belongs to the row and not to its number. After a row is inserted at the top it
    // leads to the same 02020001, now number 4. Once that row is deleted it is no longer valid,
    // and going to it throws.
    TBookmark b = cds.GetBookmark();
    cds.First();
    cds.Insert();
    FillNewRow("1", "Z");
    cds.Post();
    EXPECT_TRUE(cds.BookmarkValid(b));
    cds.GotoBookmark(b);
    EXPECT_EQ(cds.FieldByName("CDARVPROD")->AsString(), "02020001");
    EXPECT_EQ(cds.RecNo(), 4);
    cds.Delete();
    EXPECT_FALSE(cds.BookmarkValid(b));
    EXPECT_THROW(cds.GotoBookmark(b), EDatabaseError);
    cds.Close();
    // A closed data set refuses in the words its user reads, naming the field.
    const std::pair<std::function<void()>, const char*> closed[] = {
        {[&] { cds.First(); },
         "cdsConteudoOrcamento: Não é possível realizar esta operação com o conjunto de dados "
         "fechado"},
        {[&] { cds.FieldByName("CDARVPROD")->AsString(); },
         "cdsConteudoOrcamento: Não é possível realizar esta operação com o conjunto de dados "
         "fechado (campo 'CDARVPROD')"},
        {[&] { cds.Edit(); },
         "cdsConteudoOrcamento: Não é possível realizar esta operação com o conjunto de dados "
         "fechado"},
    };
    for (const auto& [op, message] : closed) {
        try {
            op();
            ADD_FAILURE() << message;
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST_F(Labour, CalculatedFieldsRunWhenNeededInTheCalculatingState) {
    TField* caption = cds.AddCalcField<TStringField>("CDNMORCAMOBRA", 28);
    int runs = 0;
    // While this runs the state is dsCalcFields, in which only calculated fields take values;
    // writing to NRTURNO throws. The counter shows how often the calculation is really done.
    cds.OnCalcFields = [&](TDataSet* ds) {
        ++runs;
        EXPECT_EQ(ds->State(), TDataSetState::dsCalcFields);
        EXPECT_THROW(ds->FieldByName("NRTURNO")->SetAsString("x"), EDatabaseError);
        caption->SetAsString(ds->FieldByName("NRORCAEVENTO")->AsString() + "\\" +
                             ds->FieldByName("NRSEQORCAEVE")->AsString() + " - " +
                             ds->FieldByName("CDARVPROD")->AsString());
    };
    Record();
    cds.LoadPacket(Packet());
    // Loading calculates nothing. The first read runs the handler, and the second takes the stored
    // result, so the count is 1 after both.
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(caption->AsString(), "0000012345\\01 - 01010001");
    EXPECT_EQ(caption->AsString(), "0000012345\\01 - 01010001");
    EXPECT_EQ(runs, 1);
    // The text of another row is calculated for that row without moving the cursor or leaving
    // browse state.
    EXPECT_EQ(cds.DisplayRowText(2, caption), "0000012345\\01 - 02020001");
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    cds.Edit();
    cds.FieldByName("CDARVPROD")->SetAsString("777");
    // Setting a field the caption uses makes the stored result stale, so the next read calculates
    // again, even before the post.
    EXPECT_EQ(caption->AsString(), "0000012345\\01 - 777");
    // A caption longer than the calculated field is cut to its size.
    cds.FieldByName("CDARVPROD")->SetAsString("ÇÃO4567890123");
    // The number, backslash, sequence and dash take 10 + 1 + 2 + 3 = 16 characters. Of the field's
    // 28 that leaves 12 for the code, so the last of its 13 is cut. The count is in characters, or
    // the accented letters would cost more.
    EXPECT_EQ(caption->AsString(), "0000012345\\01 - ÇÃO456789012");
    // The state changes of the calculation are not the controls' business.
    EXPECT_EQ(Log(),
              "BeforeOpen | State(dsBrowse) | AfterOpen | AfterScroll(01010001) | "
              "BeforeEdit | State(dsEdit) | AfterEdit");
}

// ---------------------------------------------------------------------------
// Controls

struct RecordingLink : TDataLink {
    // Has no default and must be set before SetDataSource(), because the callbacks write through
    // it without a check.
    std::vector<std::string>* log;
    std::string pending;  // text typed into the control, written on UpdateData
    // Used only when text is pending, so a test that types nothing may leave it null.
    TField* field = nullptr;
    void ActiveChanged() override { log->push_back(Active() ? "Active" : "Inactive"); }
    void EditingChanged() override { log->push_back(Editing() ? "Editing" : "NotEditing"); }
    void DataSetChanged() override { log->push_back("DataSetChanged"); }
    void DataSetScrolled(int d) override { log->push_back("Scrolled(" + std::to_string(d) + ")"); }
    void LayoutChanged() override { log->push_back("LayoutChanged"); }
    // A null field means that the whole record may have changed, which is logged as "*".
    void RecordChanged(TField* f) override {
        log->push_back("RecordChanged(" + (f ? f->FieldName() : std::string("*")) + ")");
    }
    void UpdateData() override {
        log->push_back("UpdateData");
        // Writing comes before clearing, so if the field refuses the text and throws, it is still
        // pending and not lost.
        if (!pending.empty())
            field->SetText(pending);
        pending.clear();
    }
    void FocusControl(TField* f) override { log->push_back("Focus(" + f->FieldName() + ")"); }
};

TEST_F(Labour, DataLinkSeesEditsPostsMovesAndLayout) {
    RecordingLink link;
    link.log = &log;
    link.field = cds.FieldByName("QTPRODMOBRA");
    link.SetDataSource(&dts);
    cds.LoadPacket(Packet());
    EXPECT_EQ(Log(), "Active | DataSetChanged");
    EXPECT_TRUE(link.Edit());
    // Stands for text typed but not yet written to the field. Post asks the links for it through
    // UpdateData before it leaves edit state, which is how 3.25 reaches the row; the log has
    // UpdateData ahead of NotEditing for that reason.
    link.pending = "3,25";
    cds.Post();
    EXPECT_EQ(Log(), "Editing | RecordChanged(*) | UpdateData | NotEditing | DataSetChanged");
    EXPECT_EQ(cds.FieldByName("QTPRODMOBRA")->AsFloat(), 3.25);
    cds.Edit();
    cds.FieldByName("NRTURNO")->SetAsString("2");
    cds.FieldByName("NRTURNO")->FocusControl();
    cds.Cancel();
    cds.Next();
    cds.FieldByName("NRTURNO")->SetVisible(false);
    EXPECT_EQ(Log(),
              "Editing | RecordChanged(*) | RecordChanged(NRTURNO) | Focus(NRTURNO) | "
              "NotEditing | DataSetChanged | Scrolled(1) | LayoutChanged");

    // Disabled controls hear nothing; enabling brings one refresh.
    cds.DisableControls();
    // These steps move, edit and post, and would bring a series of notices. The links get a single
    // DataSetChanged on enabling instead and must then read everything afresh.
    cds.First();
    cds.Edit();
    cds.FieldByName("NRTURNO")->SetAsString("2");
    cds.Post();
    cds.Last();
    EXPECT_EQ(Log(), "");
    cds.EnableControls();
    EXPECT_EQ(Log(), "DataSetChanged");

    // A data source switched to another data set: the links follow.
    TClientDataSet other;
    other.AddField<TStringField>("X", 1);
    // The new data set is still closed, so the links hear Inactive, and Active only once it is
    // created. Going back afterwards leads from one open data set to another: the active state
    // does not change, and the links get only LayoutChanged.
    dts.SetDataSet(&other);
    EXPECT_EQ(Log(), "Inactive");
    other.CreateDataSet();
    EXPECT_EQ(Log(), "Active | DataSetChanged");
    dts.SetDataSet(&cds);
    EXPECT_EQ(Log(), "LayoutChanged");
}

TEST_F(Labour, ADisplayPropertySetToTheValueItHasSignalsNothing) {
    RecordingLink link;
    link.log = &log;
    link.SetDataSource(&dts);
    cds.LoadPacket(Packet());
    Log();
    TField* f = cds.FieldByName("CDARVPROD");
    struct Case {
        const char* name;
        std::function<void()> set;
    };
    // Each value has to differ from what the field holds at the start, or the first call would
    // already be silent. The second call repeats the same value and must signal nothing, which
    // spares the controls a needless rebuild.
    const Case cases[] = {
        {"edit mask", [&] { f->SetEditMask("99.99.9999;0;_"); }},
        {"display label", [&] { f->SetDisplayLabel("Mão de Obra"); }},
        {"visible", [&] { f->SetVisible(false); }},
        {"display width", [&] { f->SetDisplayWidth(12); }},
        {"alignment", [&] { f->SetAlignment(TAlignment::taCenter); }},
        {"display format", [&] { f->SetDisplayFormat("@"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        EXPECT_EQ(Log(), "LayoutChanged");
        c.set();
        EXPECT_EQ(Log(), "") << "the same value again is no layout change";
    }
}

TEST(Field, ValidCharactersFollowTheFieldType) {
    TClientDataSet cds;
    TField* text = cds.AddField<TStringField>("S", 10);
    TField* number = cds.AddField<TFloatField>("F");
    TField* whole = cds.AddField<TIntegerField>("I");
    TField* date = cds.AddField<TDateTimeField>("D");
    auto accepted = [](TField* f) {
        std::string out;
        // Walks over whole code points, so that ç is tested as one character and not as two bytes.
        // The data set is not opened: the answer depends on the field's type and needs no row.
        for (char32_t c : std::u32string(U"09+-,.eEaZ/ ç")) {
            if (f->IsValidChar(c))
                out += Utf32ToUtf8(std::u32string(1, c));
        }
        return out;
    };
    EXPECT_EQ(accepted(text), "09+-,.eEaZ/ ç");
    EXPECT_EQ(accepted(number), "09+-,eE") << "the locale's decimal separator, not the point";
    // Whole numbers take digits and signs, but neither a separator nor an exponent. The date field
    // lets all the sample characters through, so a wrong date is caught only when its text is
    // converted.
    EXPECT_EQ(accepted(whole), "09+-");
    EXPECT_EQ(accepted(date), "09+-,.eEaZ/ ç");
}

TEST(DataSource, ReportsEveryStateChangeAndOutlivesItsDataSet) {
    std::string seen;
    // Declared outside the inner block so that it outlives the data set, and after the text its
    // handlers write to, so that the text is still there while the source exists.
    TDataSource dts;
    dts.OnStateChange = [&](TDataSource* s) {
        seen += std::string(DataSetStateName(s->State())) + " ";
    };
    dts.OnDataChange = [&](TDataSource*, TField* f) {
        seen += f ? "Data(" + f->FieldName() + ") " : "Data ";
    };
    {
        TClientDataSet cds;
        cds.AddField<TIntegerField>("N");
        dts.SetDataSet(&cds);
        cds.CreateDataSet();
        cds.Append();
        cds.FieldByName("N")->SetAsInteger(5);
        cds.Post();
        cds.Close();
        cds.Open();
    }
    // Opening, appending and posting each give a state followed by a Data notice, and the value
    // set in between gives Data(N). Closing gives only the state. The final dsInactive comes from
    // the destruction of the open data set, which also detaches it from the source.
    EXPECT_EQ(
        seen,
        "dsBrowse Data dsInsert Data Data(N) dsBrowse Data dsInactive dsBrowse Data dsInactive ");
    EXPECT_EQ(dts.DataSet(), nullptr);
    EXPECT_EQ(dts.State(), TDataSetState::dsInactive);
}

}  // namespace
}  // namespace orcev
