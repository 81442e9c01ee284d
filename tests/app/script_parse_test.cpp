/*
 * Checks the play script reader on two levels. ParseScriptLine takes one line and gives a command,
 * or nothing; with nothing, an empty error means a line to skip and a filled one says what is
 * wrong. ReadScript applies that to a whole file, numbers the commands by their lines and writes
 * its refusal to a stream. The line tests need no files, while the file test builds its own in a
 * temporary directory.
 */
#include "app/script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using zarnavo::app::MAX_SCRIPT_LINE;
using zarnavo::app::ParseScriptLine;
using zarnavo::app::ReadScript;
using zarnavo::app::ScriptCommand;

// Fields of the result are filled according to the command: `text` and `value` hold names and
// texts, the numeric fields what the command measures.
TEST(ScriptLines, ParseIntoCommands)
{
    std::string error;
    auto clock = ParseScriptLine("clock 2025-03-01T10:00:00Z", error);
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->kind, ScriptCommand::Kind::Clock);
    // 1740823200 is 10:00 UTC on 1 March 2025 in seconds since 1970, so the local time zone must
    // play no part.
    EXPECT_EQ(clock->utcSeconds, 1740823200);

    auto screen = ParseScriptLine("screen 1080x2400 safe 0,0,1080,2320 dpi 420", error);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->width, 1080);
    EXPECT_EQ(screen->height, 2400);
    ASSERT_TRUE(screen->safe);
    // Index 3 is the height, as the order is x, y, width, height. Here 0 + 2320 fits in the
    // screen's 2400.
    EXPECT_EQ((*screen->safe)[3], 2320.0f);
    EXPECT_EQ(screen->dpi, 420.0f);

    // A node name is the rest of the line, inner spaces and all.
    auto tap = ParseScriptLine("tap Free Credits  Button\r", error);
    ASSERT_TRUE(tap);
    // The carriage return at the end is dropped, while the two spaces inside the name stay,
    // because nodes are found by their exact name.
    EXPECT_EQ(tap->text, "Free Credits  Button");

    // The name is the first word and the value is everything after it, so a value may contain
    // spaces.
    auto expect = ParseScriptLine("expect-pref hourly 03/01/25 10:10:00", error);
    ASSERT_TRUE(expect);
    EXPECT_EQ(expect->text, "hourly");
    EXPECT_EQ(expect->value, "03/01/25 10:10:00");

    // Here the name may contain spaces too, so " = " divides the two parts. The value stays text,
    // comma included.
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

    // Lines to skip give no command and leave the error empty, which is how a caller tells them
    // from malformed ones.
    for (const char* quiet : {"", "   ", "# a comment", "  # indented comment"}) {
        EXPECT_FALSE(ParseScriptLine(quiet, error)) << quiet;
        EXPECT_TRUE(error.empty()) << quiet;
    }
}

TEST(ScriptLines, MalformedLinesSayWhy)
{
    // Some of these are near misses. The safe area 0,100,640,1136 ends at 100 + 1136 = 1236 on a
    // height of 1136. 8192x8192 keeps to the side limit but has too many pixels in all. "nan"
    // parses as a number, yet a plain test for below zero would let it through. "start now" and
    // "background now" fail because those commands take nothing after them, and "expect-links
    // none" because none cannot be combined with a link.
    for (const char* bad : {"jump 3",
                            "clock tomorrow",
                            "clock 2025-03-01 10:00:00",
                            "clock 2025-02-30T10:00:00Z",
                            "clock 2025-03-01T10:00:60Z",
                            "clock 2025-03-01T24:00:00Z",
                            "screen 640x1136 safe 0,0,1e6,1e6",
                            "screen 640x1136 safe 0,100,640,1136",
                            "screen 9000x1000",
                            "screen 8192x8192",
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
                            "dump weather",
                            "expect-no-pref",
                            "expect-no-pref Bet 3",
                            "expect-shown",
                            "expect-hidden",
                            "expect-no-node",
                            "expect-at Spin Button",
                            "expect-at Spin Button = 1",
                            "expect-at Spin Button = a,b",
                            "expect-links",
                            "expect-links none market://x",
                            "expect-sound",
                            "expect-sound Sounds/win",
                            "expect-sound Sounds/win loud",
                            "expect-sound Sounds/win silent 2",
                            "expect-sound Sounds/win played -1",
                            "expect-sound Sounds/win played 2 3",
                            "expect-dump",
                            "expect-dump ads",
                            "expect-dump ads 1",
                            "expect-dump ads -1 interstitial",
                            "expect-dump weather 1 sunny",
                            "ads banner -1",
                            "ads banner 1.5"}) {
        // Made anew for each line, so a message left by the line before cannot satisfy the check.
        std::string error;
        EXPECT_FALSE(ParseScriptLine(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// For a service command `text` holds the service, `value` the verb and `args` what follows,
// already checked for number and form while parsing.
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

    auto links = ParseScriptLine("expect-links market://a market://b", error);
    ASSERT_TRUE(links) << error;
    EXPECT_EQ(links->args, (std::vector<std::string>{"market://a", "market://b"}));
    // The word none asks for an empty list and is not itself stored as a link.
    EXPECT_TRUE(ParseScriptLine("expect-links none", error)->args.empty());
    auto sound = ParseScriptLine("expect-sound Sounds/win played 0", error);
    ASSERT_TRUE(sound) << error;
    EXPECT_EQ(sound->text, "Sounds/win");
    // Zero is a real count, meaning that the sound was not played, and so differs from leaving the
    // number out, which gives -1 below.
    EXPECT_EQ(sound->count, 0);
    EXPECT_EQ(ParseScriptLine("expect-sound Sounds/win played", error)->count, -1) << "at least once";
    EXPECT_EQ(ParseScriptLine("expect-shown Free Credits  Button", error)->text, "Free Credits  Button");
    EXPECT_TRUE(ParseScriptLine("ads banner 0", error)) << error;

    struct Case {
        const char* line;
        const char* says;
    };
    // The messages list the verbs that exist, and a verb with too few or too many words gets the
    // same description of what it wants.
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
    // After the address the rest of the line is the answer, kept in one piece with its spaces and
    // bars; splitting it at spaces would break "a b.png".
    auto text = ParseScriptLine("http text https://p.test/cross/ https://i.test/a b.png|market://x", error);
    ASSERT_TRUE(text) << error;
    EXPECT_EQ(text->args, (std::vector<std::string>{"https://p.test/cross/ https://i.test/a b.png|market://x"}));
    // The status after "http fail" is optional. The address in the last entry has its own "=" and
    // "&", which must not be taken for separators.
    for (const char* good : {"http image https://i.test/ 640x1136", "http image https://i.test/ file /tmp/a.png",
                             "http fail https://p.test/", "http fail https://p.test/ 404", "http hold",
                             "http release 2", "dump http", "http expect-requests https://p.test/?a=1&b=2 0"}) {
        EXPECT_TRUE(ParseScriptLine(good, error)) << good << ": " << error;
    }
    // The counterparts: an answer without text, a size with a zero side or one over 8192, a word
    // that is neither a size nor "file", a status that is no number or has two digits, an unknown
    // verb, and a count that is missing, negative or not a number.
    for (const char* bad :
         {"http text https://p.test/", "http image https://i.test/ 0x10", "http image https://i.test/ 9000x10",
          "http image https://i.test/ picture /tmp/a.png", "http fail https://p.test/ ok",
          "http fail https://p.test/ 99", "http get https://p.test/", "http expect-requests https://p.test/",
          "http expect-requests https://p.test/ -1", "http expect-requests https://p.test/ two"}) {
        EXPECT_FALSE(ParseScriptLine(bad, error)) << bad;
    }
}

// Bad input can be long or hold control characters, and the message goes to a terminal or a log,
// so it must be short and printable.
TEST(ScriptLines, MessagesQuoteOnlyAShortPrefixOfABadLine)
{
    const std::string huge(60000, 'x');
    // The long text is tried at different places: in the command word, in an argument and in a
    // service verb. The last entry carries an escape character.
    for (const std::string& bad :
         {"fly" + huge, "screen 640x1136 " + huge, "os " + huge, std::string("fly\x1b[2J\x07away")}) {
        std::string error;
        EXPECT_FALSE(ParseScriptLine(bad, error));
        EXPECT_FALSE(error.empty());
        EXPECT_LT(error.size(), 120u) << error;
        // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative
        // and count as below 0x20.
        for (const char c : error) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << error;
    }
}

TEST(ScriptFiles, OnlyARegularFileReadToItsEndRuns)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zarnavo-script-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    // Returns the path, so a file can be written right where a table row or a call names it.
    const auto write = [&](const char* name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    };
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const auto linked = dir / "linked.txt";
    // The target is a valid script, so the refusal further down can be due only to the link.
    std::filesystem::create_symlink(write("target.txt", "start\n"), linked);

    // The last line needs no newline; a carriage return before one is not part of the line.
    std::ostringstream quiet;
    // Five lines, of which the comment and the blank one give no command, so three remain.
    const auto good = ReadScript(write("good.txt", "start\r\n# note\n\nadvance 2\nseed 4"), quiet);
    ASSERT_TRUE(good) << quiet.str();
    ASSERT_EQ(good->size(), 3u);
    EXPECT_EQ((*good)[2].number, 5);
    EXPECT_EQ((*good)[2].command.seed, 4u);
    EXPECT_EQ(
        ReadScript(write("longest.txt", "#" + std::string(MAX_SCRIPT_LINE - 1, 'x') + "\nstart\n"), quiet)->size(), 1u);

    struct Case {
        std::filesystem::path file;
        std::string says;
    };
    // A pipe without a writer would block and /dev/zero has no end, so the kind of file must be
    // settled before reading. The line limit is exact: a line of MAX_SCRIPT_LINE bytes passed
    // above, one byte more fails here. It holds for comments and for a last line without a newline
    // too.
    const Case cases[] = {
        {dir, "is not a regular file"},
        {"/dev/zero", "is not a regular file"},
        {dir / "pipe", "is not a regular file"},
        {dir / "missing.txt", "cannot read the script"},
        // A regular file whose reading fails part way (the first page of memory is never mapped).
        {"/proc/self/mem", "cannot read the script /proc/self/mem: Input/output error"},
        {write("long.txt", "start\n" + std::string(MAX_SCRIPT_LINE + 1, 'x') + "\nstart\n"),
         "long.txt:2: the line is longer than 65536 bytes"},
        {write("long-last.txt", "start\n#" + std::string(3 * MAX_SCRIPT_LINE, 'x')),
         "long-last.txt:2: the line is longer"},
        // Short lines, but too many of them: the whole script is capped, not only its lines.
        {write("huge.txt",
               [] {
                   // Adds lines of 10 bytes until the limit is passed: 419431 of them make 4194310
                   // bytes against 4194304.
                   std::string text;
                   while (text.size() <= zarnavo::app::MAX_SCRIPT_BYTES) text += "advance 1\n";
                   return text;
               }()),
         "is larger than 4194304 bytes"},
        {linked, "is not a regular file (it is a symbolic link)"},
    };
    for (const auto& c : cases) {
        std::ostringstream err;
        // One bad line refuses the whole script: the rows with a long line begin with a valid
        // "start", and still no commands come back.
        EXPECT_FALSE(ReadScript(c.file, err)) << c.file;
        EXPECT_NE(err.str().find(c.says), std::string::npos) << c.file << ": " << err.str();
        // Keeps the message from repeating the content of an overlong line.
        EXPECT_LT(err.str().size(), 300u) << c.file;
    }
    // The link inside is removed as a link, without being followed.
    std::filesystem::remove_all(dir);
}
