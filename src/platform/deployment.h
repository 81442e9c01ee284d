#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarnavo::platform {

// What a build is deployed with: the ids that the stores and services issue and the addresses the
// game talks to. Read from a settings file shipped with the build; the game holds no such literal.
struct DeploymentSettings {
    std::string appId;        // the store's application id, completing "market://details?id="
    std::string promoServer;  // the cross-promotion service address
    // The games server's address (zarnavo-games-server); empty: the builds without a phone's games
    // service use the sandbox stand-in.
    std::string gamesServer;
    std::string publisher;  // the maker's name on the store, completing "market://search?q=pub:"
    // Where a desktop opens store links: "market://" becomes this web address (empty: left as is).
    std::string marketWeb;
    // The games service's ids of the total-wins leaderboard and of the achievements: one per win
    // type from three wilds to three single bars, and one per group of two, three and four
    // identical machines. An id the file does not give is empty.
    std::string leaderboardTotalWins;
    std::string achievementSuperTriple;
    std::string achievementTriple7;
    std::string achievementTriple3Bar;
    std::string achievementTriple2Bar;
    std::string achievementTriple1Bar;
    std::string achievementTwins;
    std::string achievementTriplets;
    std::string achievementQuadruplets;
    // What the games service shows of each of them: a name and a line of description, as the
    // service's console holds them (our stand-in service shows these).
    std::string leaderboardTotalWinsName;
    std::string leaderboardTotalWinsDescription;
    std::string achievementSuperTripleName;
    std::string achievementSuperTripleDescription;
    std::string achievementTriple7Name;
    std::string achievementTriple7Description;
    std::string achievementTriple3BarName;
    std::string achievementTriple3BarDescription;
    std::string achievementTriple2BarName;
    std::string achievementTriple2BarDescription;
    std::string achievementTriple1BarName;
    std::string achievementTriple1BarDescription;
    std::string achievementTwinsName;
    std::string achievementTwinsDescription;
    std::string achievementTripletsName;
    std::string achievementTripletsDescription;
    std::string achievementQuadrupletsName;
    std::string achievementQuadrupletsDescription;
    // The mobile-ads network's ad units, "ca-app-pub-" with the 16-digit publisher account, "/" and
    // the 10-digit unit number, all of one account.
    std::string bannerAdUnitId;
    std::string interstitialAdUnitId;
    std::string rewardedAdUnitId;
    // Devices that get test ads: hashed ids for the consent SDK (a comma-separated list in the file),
    // and ids for the mobile-ads requests.
    std::vector<std::string> consentTestDeviceHashedIds;
    std::vector<std::string> adsTestDeviceIds;
    // The game's seven-digit ids on the video-ad network, and whether that network runs in test mode.
    std::string videoAdsAndroidGameId;
    std::string videoAdsIosGameId;
    bool videoAdsTestMode = false;
    std::vector<std::string> warnings;  // lines about what the settings file got wrong

    // The largest settings file read: a few dozen lines, with room to spare.
    static constexpr std::size_t MAX_FILE_BYTES = 64 * 1024;

    // Applies one line of the settings file, "key = value" ('#' starts a comment); an unknown key
    // or a malformed line becomes a warning naming `lineNumber` and leaves the defaults. The file
    // itself is read by LoadDeploymentSettings (platform/storage/deployment_file.h).
    void Apply(std::string_view line, int lineNumber);

    // The file's keys of text values and of comma-separated lists, with the fields they fill.
    using TextKey = std::pair<std::string_view, std::string DeploymentSettings::*>;
    using ListKey = std::pair<std::string_view, std::vector<std::string> DeploymentSettings::*>;
    static std::span<const TextKey> TextKeys();
    static std::span<const ListKey> ListKeys();
};

}  // namespace zarnavo::platform
