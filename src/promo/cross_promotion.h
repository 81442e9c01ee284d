#pragma once

#include "platform/clock.h"
#include "platform/geometry.h"
#include "platform/sequence.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zarnavo::platform {
class Behaviour;
class Node;
struct Picture;
struct Services;
}  // namespace zarnavo::platform

namespace zarnavo::ui {
class Factory;
}

namespace zarnavo::promo {

// The pref that holds when the last overlay was shown.
inline constexpr std::string_view KEY_BANNER = "banner";

// What the promotion asks its game for, each at the time it needs it: the game lays out its screen
// and settles its language after the promotion is made.
struct PromotionStage {
    // The layer above everything the overlay goes on; null while the screen is not built.
    std::function<platform::Node*()> coverLayer;
    // The design size of the window, which the dimming fills.
    std::function<platform::Vec2()> windowSize;
    // Where the banner's centre goes.
    std::function<platform::Vec2()> centre;
    // The language the server is asked in.
    std::function<std::string()> language;
    // A stamp the prefs hold, or none when it is missing or does not read back.
    std::function<std::optional<platform::UtcTime>(std::string_view key)> readDateTime;
    // The font of the DOWNLOAD label.
    std::string_view font;
    // The title the server knows this game by.
    std::string_view title;
};

// The cross-promotion: Fetch starts WWWBannerInfo, which asks the maker's service for this game's
// promotion and shows it from the cache or starts WWWBannerImage to download it; ShowBanner puts
// the overlay over everything, once at a time. Its sequences run on `owner`, so they end with it.
class CrossPromotion {
public:
    CrossPromotion(platform::Services& services, const ui::Factory& factory, platform::Behaviour& owner,
                   PromotionStage stage);

    // Whether an overlay is open.
    bool IsBannerView() const { return isBannerView; }

    // The service's address for this game, or empty when the build names no server.
    std::string CrossUrl() const;
    void Fetch();
    platform::Sequence WWWBannerInfo();
    platform::Sequence WWWBannerImage(std::string imageUrl, std::string bannerLink);
    void ShowBanner(const platform::Picture& texture, const std::string& bannerLink);
    // The return to the foreground fetches again once four hours have passed since the last
    // overlay; without a readable stamp, the four hours start now.
    void OnForeground();

private:
    platform::Services& services;
    const ui::Factory& _factory;
    platform::Behaviour& _owner;
    PromotionStage _stage;
    bool isBannerView = false;
};

}  // namespace zarnavo::promo
