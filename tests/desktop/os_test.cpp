#include "platform/desktop/desktop_os.h"

#include "desktop_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <algorithm>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace zarnavo::platform::desktop;
using zarnavo::desktop_test::TempDir;

TEST(Links, TheDesktopChecksLinksWithItsStoreAddress)
{
    DesktopOs os;
    os.SetMarketWeb("file:///etc/");
    EXPECT_FALSE(os.CanOpenLink("market://passwd"));
    EXPECT_TRUE(os.CanOpenLink("https://shop.test/"));
}

TEST(Language, ReadsTheFirstLocaleVariableSet)
{
    // The value is copied because a later setenv or unsetenv may invalidate getenv's pointer. The
    // optional keeps an unset variable apart from one set to an empty string.
    const auto keep = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto language = keep("LANGUAGE");
    const auto all = keep("LC_ALL");
    const auto messages = keep("LC_MESSAGES");
    const auto lang = keep("LANG");
    // Made before the variables change, so the answers below are right only if each call reads the
    // environment anew.
    DesktopOs os;
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(os.SystemLanguage(), "French");
    setenv("LC_ALL", "it_IT", 1);
    EXPECT_EQ(os.SystemLanguage(), "Italian");
    // LANGUAGE may list several locales separated by colons. The first, es_ES, decides, and it
    // outranks LC_ALL, which still says it_IT.
    setenv("LANGUAGE", "es_ES:en", 1);
    EXPECT_EQ(os.SystemLanguage(), "Spanish");
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    unsetenv("LANG");
    EXPECT_EQ(os.SystemLanguage(), "Unknown");
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    };
    restore("LANGUAGE", language);
    restore("LC_ALL", all);
    restore("LC_MESSAGES", messages);
    restore("LANG", lang);
}

TEST(Links, OpenerGetsTheLinkAsOneArgumentWithoutAShell)
{
    TempDir dir;
    const auto opener = dir.Path() / "opener";
    const auto record = dir.Path() / "opened.txt";
    {
        // The inner block closes the stream before the script is run: Linux refuses to execute a
        // file that is still open for writing.
        std::ofstream script(opener);
        // Records the argument count and the first argument, so a link split in two would show a
        // count other than 1.
        script << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << record.string() << "'\n";
    }
    chmod(opener.c_str(), 0700);
    DesktopOs os(opener.string());
    // Shell syntax in a link stays text: nothing is expanded or run.
    const std::string tricky = "https://example.org/?q=$(touch${IFS}" + (dir.Path() / "ran").string() + ");x=`id`";
    os.OpenLink(tricky);
    // This link must leave no line in the record, so three calls give two expected lines.
    os.OpenLink("file:///etc/passwd");
    os.OpenLink("market://details?id=com.zarnavo.slots");
    // Each open first reaps the openers that have finished, so how many still run depends on timing.
    EXPECT_LE(os.RunningOpeners(), 2u);
    os.ReapOpeners(true);
    EXPECT_EQ(os.RunningOpeners(), 0u);
    // The openers run side by side, so their lines may come in either order.
    std::ifstream in(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected{"1|" + tricky, "1|market://details?id=com.zarnavo.slots"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "ran"));

    // With a web form for the store, store links open as web pages; other links stay as they are.
    std::filesystem::remove(record);
    os.SetMarketWeb("https://store.example/apps/");
    os.OpenLink("market://search?q=pub:Maker");
    os.OpenLink("https://example.org/a");
    os.ReapOpeners(true);
    std::ifstream mapped(record);
    lines.clear();
    for (std::string line; std::getline(mapped, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"1|https://example.org/a", "1|https://store.example/apps/search?q=pub:Maker"}));

    // An opener that is not there fails without a word.
    DesktopOs missing((dir.Path() / "no-such-opener").string());
    missing.OpenLink("https://example.org");
    missing.ReapOpeners(true);
    EXPECT_EQ(missing.RunningOpeners(), 0u);
}

}  // namespace
