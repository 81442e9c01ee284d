#include "app/script.h"

#include <gtest/gtest.h>

using zarnavo::app::ParseScriptLine;
using zarnavo::app::ScriptCommand;

TEST(ScriptLines, ParseIntoCommands)
{
    std::string error;
    auto clock = ParseScriptLine("clock 2025-03-01T10:00:00Z", error);
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->kind, ScriptCommand::Kind::Clock);
    EXPECT_EQ(clock->utcSeconds, 1740823200);

    auto screen = ParseScriptLine("screen 1080x2400 safe 0,0,1080,2320 dpi 420", error);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->width, 1080);
    EXPECT_EQ(screen->height, 2400);
    ASSERT_TRUE(screen->safe);
    EXPECT_EQ((*screen->safe)[3], 2320.0f);
    EXPECT_EQ(screen->dpi, 420.0f);

    // A node name is the rest of the line, inner spaces and all.
    auto tap = ParseScriptLine("tap Free Credits  Button\r", error);
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->text, "Free Credits  Button");

    auto expect = ParseScriptLine("expect-pref hourly 03/01/25 10:10:00", error);
    ASSERT_TRUE(expect);
    EXPECT_EQ(expect->text, "hourly");
    EXPECT_EQ(expect->value, "03/01/25 10:10:00");

    auto text = ParseScriptLine("expect-text Credits Number = 1,000", error);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "Credits Number");
    EXPECT_EQ(text->value, "1,000");

    auto set = ParseScriptLine("set-pref Credit 2", error);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->kind, ScriptCommand::Kind::SetPref);
    EXPECT_EQ(set->value, "2");

    auto advance = ParseScriptLine("  advance 2.5  ", error);
    ASSERT_TRUE(advance);
    EXPECT_EQ(advance->seconds, 2.5);

    for (const char* quiet : {"", "   ", "# a comment", "  # indented comment"}) {
        EXPECT_FALSE(ParseScriptLine(quiet, error)) << quiet;
        EXPECT_TRUE(error.empty()) << quiet;
    }
}

TEST(ScriptLines, MalformedLinesSayWhy)
{
    for (const char* bad : {"jump 3",
                            "clock tomorrow",
                            "clock 2025-03-01 10:00:00",
                            "screen big",
                            "screen 0x100",
                            "screen 640x1136 safe 1,2,3",
                            "screen 640x1136 dpi -1",
                            "screen 640x1136 zoom 2",
                            "seed -4",
                            "seed",
                            "advance",
                            "advance -1",
                            "advance nan",
                            "tap",
                            "dump",
                            "dump memory",
                            "expect-pref",
                            "start now",
                            "set-pref",
                            "expect-text Bet Number 3",
                            "expect-text = 3",
                            "background now",
                            "foreground 2",
                            "dump weather"}) {
        std::string error;
        EXPECT_FALSE(ParseScriptLine(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(ScriptLines, ServiceVerbsAreCheckedAgainstTheServicesTable)
{
    std::string error;
    auto language = ParseScriptLine("os language ChineseSimplified", error);
    ASSERT_TRUE(language) << error;
    EXPECT_EQ(language->kind, ScriptCommand::Kind::Service);
    EXPECT_EQ(language->text, "os");
    EXPECT_EQ(language->value, "language");
    EXPECT_EQ(language->args, (std::vector<std::string>{"ChineseSimplified"}));

    auto dump = ParseScriptLine("dump os", error);
    ASSERT_TRUE(dump) << error;
    EXPECT_EQ(dump->kind, ScriptCommand::Kind::Dump);

    auto background = ParseScriptLine("background", error);
    ASSERT_TRUE(background);
    EXPECT_EQ(background->kind, ScriptCommand::Kind::Background);

    struct Case {
        const char* line;
        const char* says;
    };
    for (const Case c : {Case{"os fly", "unknown os verb 'fly' (language)"}, Case{"os", "os wants a verb: language"},
                         Case{"os language", "os language wants a language name"},
                         Case{"os language French German", "os language wants a language name"}}) {
        EXPECT_FALSE(ParseScriptLine(c.line, error)) << c.line;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.line << ": " << error;
    }
}

TEST(ScriptLines, HttpAnswersAreCheckedWhenTheScriptIsRead)
{
    std::string error;
    auto text = ParseScriptLine("http text https://p.test/cross/ https://i.test/a b.png|market://x", error);
    ASSERT_TRUE(text) << error;
    EXPECT_EQ(text->args, (std::vector<std::string>{"https://p.test/cross/ https://i.test/a b.png|market://x"}));
    for (const char* good :
         {"http image https://i.test/ 640x1136", "http image https://i.test/ file /tmp/a.png",
          "http fail https://p.test/", "http fail https://p.test/ 404", "http hold", "http release 2", "dump http"}) {
        EXPECT_TRUE(ParseScriptLine(good, error)) << good << ": " << error;
    }
    for (const char* bad :
         {"http text https://p.test/", "http image https://i.test/ 0x10", "http image https://i.test/ 9000x10",
          "http image https://i.test/ picture /tmp/a.png", "http fail https://p.test/ ok",
          "http fail https://p.test/ 99", "http get https://p.test/"}) {
        EXPECT_FALSE(ParseScriptLine(bad, error)) << bad;
    }
}
