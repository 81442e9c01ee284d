// The soak: a long run of the real game on the headless backend, played through its own buttons by
// the soak player, with the credits checked after every spin and the memory watched throughout.
//   zarnavo_soak SPINS [--profile DIR] [--seed N]
// Without --profile the saved state goes to a fresh profile in a temporary directory (in memory where
// the system has /dev/shm), removed at the end. Prints the figures; exits 0 when every check held, 1 when one failed, 2
// on bad arguments.
#include "soak/player.h"

#include "platform/storage/file_prefs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

using namespace zarnavo;
namespace fs = std::filesystem;

// The resident set now and at its peak, in KiB, from /proc/self/status.
struct Memory {
    long long rss = 0;
    long long peak = 0;
};

Memory ReadMemory()
{
    Memory memory;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) memory.rss = std::atoll(line.c_str() + 6);
        if (line.starts_with("VmHWM:")) memory.peak = std::atoll(line.c_str() + 6);
    }
    return memory;
}

// How much the peak may rise between a tenth of the run and its end: room for the allocator's
// slack and a profile that grew by a few texts, far below what a few bytes kept per spin add up to
// over the other nine tenths (a million spins at 8 bytes each is 8 MB).
constexpr long long PEAK_RISE_LIMIT_KIB = 2048;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UNDER_ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UNDER_ADDRESS_SANITIZER = true;
#else
constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif

constexpr std::int64_t START_CREDITS = 40;
const platform::UtcTime START =
    platform::UtcTime{std::chrono::sys_days{std::chrono::year{2025} / 3 / 1}} + std::chrono::hours{10};

int Usage()
{
    std::fputs("usage: zarnavo_soak SPINS [--profile DIR] [--seed N]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    char* end = nullptr;
    const long long spins = std::strtoll(argv[1], &end, 10);
    if (*end != '\0' || spins < 10) return Usage();
    fs::path profile;
    std::uint64_t seed = 1;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--profile") {
            profile = argv[i + 1];
        } else if (option == "--seed") {
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        } else {
            return Usage();
        }
    }
    if (argc % 2 != 0) return Usage();
    fs::path scratch;
    if (profile.empty()) {
        // Every save syncs its files: on a memory file system that costs nothing, and the run measures
        // the game rather than the disk (the kill campaign is the one that cares what reaches it).
        std::error_code ignored;
        const fs::path base = fs::is_directory("/dev/shm", ignored) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "zarnavo-soak-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("zarnavo_soak: mkdtemp");
            return 1;
        }
        scratch = pattern;
        profile = scratch / "profile";
    }

    int exitCode = 0;
    std::vector<std::pair<std::string, std::string>> final;
    {
        platform::FilePrefs prefs(profile);
        for (const auto& line : prefs.TakeWarnings()) std::fprintf(stderr, "zarnavo_soak: %s\n", line.c_str());
        if (!prefs.Usable()) return 1;
        // A fresh profile starts nearly broke with every bonus just collected, so the run soon meets
        // the free-credits popup that a spin short of credits opens, with nothing in it yet: the clock
        // has to move on to the next bonus.
        if (!prefs.Find(engine::KEY_CREDIT)) {
            prefs.SetLong(engine::KEY_CREDIT, START_CREDITS);
            prefs.SetString(engine::KEY_HOURLY, platform::IsoUtcText(START + std::chrono::minutes{50}));
            prefs.SetString(engine::KEY_DAILY, platform::IsoUtcText(START + std::chrono::hours{20}));
            prefs.SetString(engine::KEY_VIDEO, platform::IsoUtcText(START + std::chrono::seconds{40}));
        }
        const auto started = std::chrono::steady_clock::now();
        platform::headless::HeadlessPlatform headless(START, prefs, seed);
        soak::Player player(headless, seed);
        player.Start();

        const long long tenth = spins / 10;
        Memory atTenth;
        std::string failure;
        for (long long spin = 1; spin <= spins; ++spin) {
            if (!player.PlaySpin(failure)) {
                std::fflush(stdout);
                std::fprintf(stderr, "zarnavo_soak: spin %lld: %s\n", spin, failure.c_str());
                exitCode = 1;
                break;
            }
            if (spin % 1000 == 0) player.ForgetRecordings();
            if (spin % tenth == 0) {
                const Memory memory = ReadMemory();
                if (spin == tenth) atTenth = memory;
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                std::printf("%3lld %%  %9lld spins  %7.1f s  rss %lld KiB  peak %lld KiB\n", spin * 100 / spins, spin,
                            seconds, memory.rss, memory.peak);
                std::fflush(stdout);
            }
        }
        const Memory atEnd = ReadMemory();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const auto& ledger = player.GetLedger();
        const auto& counts = player.Counts();
        std::printf("spins %lld in %.1f s (%.0f a second); peak RSS %lld KiB at 10 %%, %lld KiB at 100 %%\n",
                    static_cast<long long>(counts.spins), seconds, static_cast<double>(counts.spins) / seconds,
                    atTenth.peak, atEnd.peak);
        std::printf("credits: start %lld - bets %lld + wins %lld + bonuses %lld = %lld\n",
                    static_cast<long long>(ledger.start), static_cast<long long>(ledger.bets),
                    static_cast<long long>(ledger.wins), static_cast<long long>(ledger.bonuses),
                    static_cast<long long>(ledger.Expected()));
        std::printf(
            "BET ONE %lld, MAX BET spins %lld; bonuses: hourly %lld, daily %lld, videos %lld; popups %lld, "
            "dialogs %lld, clock moved on %lld times\n",
            static_cast<long long>(counts.betOneTaps), static_cast<long long>(counts.maxBetSpins),
            static_cast<long long>(counts.hourly), static_cast<long long>(counts.daily),
            static_cast<long long>(counts.videos), static_cast<long long>(counts.popups),
            static_cast<long long>(counts.dialogs), static_cast<long long>(counts.clockJumps));
        if (UNDER_ADDRESS_SANITIZER) {
            std::printf("(the address sanitizer holds freed memory back, so the peak says nothing here)\n");
        } else if (exitCode == 0 && atEnd.peak - atTenth.peak > PEAK_RISE_LIMIT_KIB) {
            std::fprintf(stderr, "zarnavo_soak: the peak RSS rose by %lld KiB after the first tenth of the run\n",
                         atEnd.peak - atTenth.peak);
            exitCode = 1;
        }
        prefs.Flush();
        for (const auto& line : prefs.TakeWarnings()) std::fprintf(stderr, "zarnavo_soak: %s\n", line.c_str());
        final = prefs.Entries();
    }
    // What the run left in memory is what the next start reads from the disk.
    if (exitCode == 0) {
        const platform::FilePrefs reopened(profile);
        if (!reopened.Usable() || reopened.Entries() != final) {
            std::fprintf(stderr, "zarnavo_soak: the profile read back differs from the state the run ended with\n");
            exitCode = 1;
        }
    }
    if (!scratch.empty()) {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }
    return exitCode;
}
