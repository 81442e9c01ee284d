/*
 * Checks which language code the game gives for the system language name that the headless
 * platform reports. A name without an entry of its own gives "en".
 */
#include "engine/game.h"
#include "platform/secure_prefs.h"
#include "support/headless_rig.h"

#include <gtest/gtest.h>

#include <string>

namespace zarnavo::engine {
namespace {

TEST(Language, SystemLanguageNamesGiveTheirCodes)
{
    platform::MemoryPrefs prefs;
    zarnavo::testing::HeadlessRig headless{platform::UtcTime{std::chrono::seconds{1740823200}}, prefs};
    // Built directly, with no node and no frame run, since Language needs only the services.
    const Game game(headless.services);
    // Names must match exactly: "german" and "Chinese Traditional" differ from known names only in
    // case or a space, yet give "en".
    const struct {
        const char* language;
        const char* code;
    } cases[] = {
        {"Arabic", "ar"},
        {"Chinese", "zh"},
        {"ChineseSimplified", "zh"},
        {"ChineseTraditional", "tw"},
        {"French", "fr"},
        {"German", "de"},
        {"Indonesian", "id"},
        {"Italian", "it"},
        {"Japanese", "ja"},
        {"Korean", "ko"},
        {"Portuguese", "pt"},
        {"Russian", "ru"},
        {"Spanish", "es"},
        {"Thai", "th"},
        {"Turkish", "tr"},
        {"Vietnamese", "vi"},
        {"English", "en"},
        {"Dutch", "en"},
        {"Polish", "en"},
        {"Unknown", "en"},
        {"", "en"},
        {"german", "en"},
        {"Chinese Traditional", "en"},
    };
    // Each call reads the system language afresh, so one game serves every case.
    for (const auto& c : cases) {
        headless.os.language = c.language;
        // The quotes keep the empty name visible in a failure message.
        EXPECT_EQ(game.Language(), c.code) << "'" << c.language << "'";
    }
}

}  // namespace
}  // namespace zarnavo::engine
