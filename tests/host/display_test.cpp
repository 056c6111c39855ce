// The display check that runs before Qt starts: which platform it applies
// to, and what it says when the X display cannot be opened.

#include <gtest/gtest.h>

#include <map>

#include "host/display.h"

namespace orcev {
namespace {

TEST(DisplayProblem, SaysPlainlyWhenTheDisplayCannotBeOpened) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        const char* says;  // nullptr: no problem
    } cases[] = {
        {"another platform is not checked", {}, {{"QT_QPA_PLATFORM", "offscreen"}}, nullptr},
        {"nor one named on the command line",
         {"-platform", "offscreen"},
         {{"DISPLAY", ":9999"}},
         nullptr},
        {"no DISPLAY at all", {}, {}, "DISPLAY is not set"},
        {"a display nobody serves",
         {},
         {{"DISPLAY", ":9999"}},
         "the display \":9999\" cannot be opened"},
        {"X11 named outright",
         {},
         {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":9999"}},
         "cannot be opened"},
        {"-display wins over DISPLAY", {"-display", ":9998"}, {{"DISPLAY", ":9999"}}, "\":9998\""},
    };
    for (const Case& c : cases) {
        auto env = [&](const std::string& name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            if (it == c.env.end())
                return std::nullopt;
            return it->second;
        };
        std::string problem = DisplayProblem(c.args, env);
        if (!c.says) {
            EXPECT_EQ(problem, "") << c.what;
            continue;
        }
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.what << ": " << problem;
        // And how to do without one.
        EXPECT_NE(problem.find("./orcev run"), std::string::npos) << c.what << ": " << problem;
    }
}

}  // namespace
}  // namespace orcev
