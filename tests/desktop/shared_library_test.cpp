/*
 * Fills tables of function pointers from shared libraries at run time and checks that a missing
 * library or function yields null, not a half-filled table. Each table struct has a bind function,
 * which LoadLibraryFunctions takes along with the library's name. Failures are judged by what
 * reaches stderr, so capture must start before the first call that can fail.
 */
#include "platform/desktop/shared_library.h"
#include "platform/desktop/libnotify_shade.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace zarnavo::platform::desktop;
using ::testing::HasSubstr;

// zlib stands in for the libraries the program loads late: every machine that runs the game has it.
struct Zlib {
    // The types come from zlib's own header, so calls through the pointers have the right
    // signatures. decltype does not evaluate its operand, so this creates no link-time need for
    // zlib.
    decltype(&::zlibVersion) version = nullptr;
    decltype(&::adler32) adler32 = nullptr;
};

void BindZlib(LibrarySymbols& symbols, Zlib& zlib)
{
    symbols.Bind("zlibVersion", zlib.version);
    symbols.Bind("adler32", zlib.adler32);
}

// The same library asked for a function it does not have.
struct ZlibAndMore {
    decltype(&::zlibVersion) version = nullptr;
    int (*missing)() = nullptr;
};

void BindZlibAndMore(LibrarySymbols& symbols, ZlibAndMore& zlib)
{
    symbols.Bind("zlibVersion", zlib.version);
    symbols.Bind("zarnavo_not_in_zlib", zlib.missing);
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // Moving on by one byte counts overlapping matches too: "aa" is found twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(SharedLibrary, ALibraryIsLoadedOnceAndItsFunctionsWork)
{
    const Zlib* zlib = LoadLibraryFunctions<Zlib>("libz.so.1", &BindZlib);
    ASSERT_NE(zlib, nullptr);
    EXPECT_EQ(LoadLibraryFunctions<Zlib>("libz.so.1", &BindZlib), zlib);
    EXPECT_THAT(zlib->version(), ::testing::StartsWith("1."));
    const unsigned char bytes[] = {'a', 'b', 'c'};
    // Adler-32 from the start value 1: the low half runs 98, 196, 295 (0x127), and the high half
    // adds those up to 589 (0x24d).
    EXPECT_EQ(zlib->adler32(1, bytes, 3), 0x024d0127u);
}

TEST(SharedLibrary, ALibraryMissingOrLackingAFunctionGivesNoTableAndIsSaidOnce)
{
    testing::internal::CaptureStderr();
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(LoadLibraryFunctions<Zlib>("libzarnavo-not-there.so.1", &BindZlib), nullptr) << call;
        // libz.so.1 has zlibVersion, so the one absent name is enough to withhold the whole table.
        EXPECT_EQ(LoadLibraryFunctions<ZlibAndMore>("libz.so.1", &BindZlibAndMore), nullptr) << call;
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(said, "zarnavo: libzarnavo-not-there.so.1"), 1u) << said;
    EXPECT_EQ(Count(said, "zarnavo_not_in_zlib"), 1u) << said;
}

// With a session bus to reach but no libnotify, the shade takes notifications and withdrawals
// and shows nothing; it says so once and ends cleanly.
TEST(LibnotifyShade, WithoutLibnotifyNothingIsShownAndNothingBreaks)
{
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::optional<std::string> savedBus = bus != nullptr ? std::optional<std::string>(bus) : std::nullopt;
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zarnavo-bus", 1);
    testing::internal::CaptureStderr();
    {
        LibnotifyShade shade("Zarnavo", {}, "libzarnavo-no-notify.so.4");
        zarnavo::platform::NotificationRecord record;
        record.title = "Free credits";
        record.text = "<b>100</b> & more";
        shade.Show(1, record);
        shade.Show(1, record);
        shade.Withdraw(1);
        shade.Show(2, record);
    }
    // Read after the block has ended, so that anything the shade prints while being destroyed is
    // counted as well.
    const std::string said = testing::internal::GetCapturedStderr();
    if (savedBus) {
        setenv("DBUS_SESSION_BUS_ADDRESS", savedBus->c_str(), 1);
    } else {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    EXPECT_EQ(Count(said, "zarnavo: libzarnavo-no-notify.so.4"), 1u) << said;
}

}  // namespace
