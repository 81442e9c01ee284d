#include "promo/cross_promotion.h"
#include "platform/behaviour.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/deployment.h"
#include "platform/file_cache.h"
#include "platform/http.h"
#include "platform/image_codec.h"
#include "platform/json.h"
#include "platform/node.h"
#include "platform/node_handle.h"
#include "platform/os.h"
#include "platform/secure_prefs.h"
#include "platform/services.h"
#include "platform/ui_parts.h"
#include "promo/promotion_cache.h"
#include "ui/factory.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::promo {

using platform::Color;
using platform::ImageType;
using platform::Node;
using platform::NodeHandle;
using platform::Vec2;
using ui::Place;

namespace {

using namespace std::chrono_literals;

// A return to the foreground fetches again once this long has passed since the last overlay.
constexpr auto BANNER_INTERVAL = 4h;
// The overlay's dimming, over the whole window.
constexpr Color BANNER_DIM{0.0f, 0.0f, 0.0f, 0.3f};
// The sprite every overlay shows its picture through.
constexpr std::string_view BANNER_PICTURE = "CrossPromotion";
// A banner that would fill more than 1 / 1.1 of the window either way is shrunk to that.
constexpr float BANNER_MARGIN = 1.1f;

// An address, a link or an error from outside as the debug log shows it: quoted, with control
// characters escaped and no more than a line's worth.
std::string Quoted(std::string_view text)
{
    constexpr std::size_t MOST = 200;
    std::string shown = platform::JsonString(text.substr(0, MOST));
    if (text.size() > MOST) shown += "...";
    return shown;
}

// A picture from outside within the limits the decoders keep to (the fake and other clients may not).
bool IsShowable(const platform::Picture& picture)
{
    const platform::ImageLimits limits;
    return picture.IsValid() && picture.width <= limits.maxSide && picture.height <= limits.maxSide;
}

std::vector<std::string_view> SplitFields(std::string_view body)
{
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
        const std::size_t bar = body.find('|', at);
        fields.push_back(body.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at));
        if (bar == std::string_view::npos) break;
        at = bar + 1;
    }
    return fields;
}

// The overlay answers no more taps once it is closing: a second tap in the same frame would open
// the link twice.
bool IsOpen(const NodeHandle& bg)
{
    const Node* node = bg.Get();
    return node != nullptr && !node->IsDestroyQueued();
}

}  // namespace

CrossPromotion::CrossPromotion(platform::Services& s, const ui::Factory& factory, platform::Behaviour& owner,
                               PromotionStage stage)
    : services(s), _factory(factory), _owner(owner), _stage(std::move(stage))
{}

std::string CrossPromotion::CrossUrl() const
{
    std::string_view server = services.deployment.promoServer;
    while (server.ends_with('/')) server.remove_suffix(1);
    if (server.empty()) return {};
    return std::string(server) + "/cross/?title=" + platform::UrlEncode(_stage.title);
}

void CrossPromotion::Fetch()
{
    _owner.StartSequence(WWWBannerInfo());
}

platform::Sequence CrossPromotion::WWWBannerInfo()
{
    const std::string crossUrl = CrossUrl();
    if (!platform::IsFetchableUrl(crossUrl)) co_return;
    const std::string platformName = services.os.IsIos() ? "ios" : "android";
    const std::string url =
        crossUrl + "&platform=" + platform::UrlEncode(platformName) + "&lang=" + platform::UrlEncode(_stage.language());
    // Kept here while the sequence waits and reads the answer; released when it ends.
    const platform::Pending<platform::TextAnswer> request = services.http.GetText(url);
    const platform::TextAnswer& answer = co_await request;
    if (!answer.ok || answer.body.size() > platform::MAX_TEXT_BYTES) co_return;

    const std::vector<std::string_view> fields = SplitFields(answer.body);
    if (fields.size() < 2 || fields[0].empty()) co_return;
    const std::string imageUrl(fields[0]);
    const std::string bannerLink(fields[1]);
    // Only an image the client would fetch counts, even when a file for it is in the cache.
    if (!platform::IsFetchableUrl(imageUrl)) {
        services.log.Info("promotion: the image address " + Quoted(imageUrl) +
                          " is not an http or https address; nothing is shown");
        co_return;
    }

    // The cache keeps the bytes as they came, under the image's type.
    for (const bool isPng : {true, false}) {
        const std::string name = promo::PromotionCacheName(imageUrl, isPng);
        if (!services.cache.Exists(name)) continue;
        auto bytes = services.cache.Read(name, platform::ImageLimits{}.maxBytes);
        if (bytes) {
            // Decoded off the frame loop: a large picture never holds up a frame.
            const platform::Pending<platform::PictureAnswer> decoding = services.http.DecodePicture(std::move(*bytes));
            const platform::PictureAnswer& decoded = co_await decoding;
            if (decoded.ok && IsShowable(decoded.picture)) {
                ShowBanner(decoded.picture, bannerLink);
                co_return;
            }
        }
        // A file that does not decode would be shown broken at every start: it goes, and the image
        // is fetched again.
        services.log.Info("promotion: the cached image " + name + " does not decode; it is fetched again");
        services.cache.Remove(name);
    }
    _owner.StartSequence(WWWBannerImage(imageUrl, bannerLink));
}

platform::Sequence CrossPromotion::WWWBannerImage(std::string imageUrl, std::string bannerLink)
{
    if (!platform::IsFetchableUrl(imageUrl)) co_return;
    const platform::Pending<platform::PictureAnswer> request = services.http.GetPicture(imageUrl);
    const platform::PictureAnswer& answer = co_await request;
    if (!answer.ok || !IsShowable(answer.picture)) {
        services.log.Info("promotion: the image " + Quoted(imageUrl) + " could not be fetched (" +
                          Quoted(answer.ok ? "too large to show" : answer.error) + ")");
        co_return;
    }
    ShowBanner(answer.picture, bannerLink);
    // Stored as downloaded, never encoded again: the file is exactly what the server sent. In the
    // next frame, so that writing megabytes and showing the picture do not fall in one frame.
    if (answer.bytes.empty()) co_return;
    co_await platform::NextFrame();
    services.cache.Write(promo::PromotionCacheName(imageUrl, platform::IsPngData(answer.bytes)), answer.bytes);
}

void CrossPromotion::ShowBanner(const platform::Picture& texture, const std::string& bannerLink)
{
    platform::Node* cover = _stage.coverLayer();
    if (isBannerView || cover == nullptr) return;
    const platform::Sprite* sprite = services.resources.AddPicture(BANNER_PICTURE, texture);
    if (sprite == nullptr) return;
    isBannerView = true;
    const int w = texture.width;
    const int h = texture.height;

    Node& bg =
        Place(*cover, _factory.CreateImage("BG", "", _stage.windowSize(), BANNER_DIM, ImageType::Sliced), {0.0f, 0.0f});
    const Vec2 centre = _stage.centre();
    Node& banner =
        Place(bg, _factory.CreateImage("Banner", sprite, {0.0f, 0.0f}, platform::WHITE, ImageType::Simple), centre);
    const float wide = static_cast<float>(w) * BANNER_MARGIN / _stage.windowSize().x;
    const float tall = static_cast<float>(h) * BANNER_MARGIN / _stage.windowSize().y;
    float scale = 1.0f;
    if (wide > 1.0f || tall > 1.0f) {
        scale = 1.0f / std::max(wide, tall);
        banner.SetScale({scale, scale});
    }
    // The buttons sit where they would on the banner at its own size, scaled with it, but keep
    // their own size: a large picture must not shrink them out of reach. They lie above the banner.
    const auto onBanner = [&](float x, float y) { return Vec2{centre.x + x * scale, centre.y + y * scale}; };

    const NodeHandle overlay = bg.Handle();
    const auto close = [this, overlay] {
        if (Node* node = overlay.Get()) node->Destroy();
        isBannerView = false;
    };
    // A link the system would not open gets no button that would do nothing.
    if (services.os.CanOpenLink(bannerLink)) {
        Node& download = Place(bg,
                               _factory.CreateButton(
                                   "Download", "bt_blue", {320.0f, 80.0f},
                                   [this, overlay, close, bannerLink] {
                                       if (!IsOpen(overlay)) return;
                                       services.os.OpenLink(bannerLink);
                                       close();
                                   },
                                   "", ""),
                               onBanner(0.0f, static_cast<float>(-h / 2 + 70)));
        Node& label = Place(download,
                            _factory.CreateLabel("DownloadLabel", _stage.font, "DOWNLOAD", 40, platform::WHITE,
                                                 {400.0f, 100.0f}, platform::TextAnchor::MiddleCenter, 1.0f),
                            {0.0f, 0.0f});
        label.AddBehaviour<platform::Outline>().color = platform::BLACK;
    } else {
        services.log.Info("promotion: the link " + Quoted(bannerLink) +
                          " cannot be opened; the overlay shows no DOWNLOAD button");
    }
    Place(bg,
          _factory.CreateButton(
              "Close", "bt_close", {0.0f, 0.0f},
              [overlay, close] {
                  if (IsOpen(overlay)) close();
              },
              "", ""),
          onBanner(static_cast<float>(w / 2 - 10), static_cast<float>(h / 2 - 10)));

    services.prefs.SetString(KEY_BANNER, platform::IsoUtcText(services.clock.UtcNow()));
}

void CrossPromotion::OnForeground()
{
    auto& prefs = services.prefs;
    const platform::UtcTime now = services.clock.UtcNow();
    // A stamp that does not read back counts as none: the four hours start now.
    const auto stamp = _stage.readDateTime(KEY_BANNER);
    if (!stamp) {
        prefs.SetString(KEY_BANNER, platform::IsoUtcText(now));
        return;
    }
    if (*stamp + BANNER_INTERVAL < now) Fetch();
}

std::string PromotionCacheName(std::string_view imageUrl, bool isPng)
{
    // FNV-1a, 64 bits: the name only has to tell addresses apart, the bytes are checked on use.
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : imageUrl) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    static constexpr char HEX[] = "0123456789abcdef";
    std::string name = "promotion-";
    for (int shift = 60; shift >= 0; shift -= 4) name += HEX[(hash >> shift) & 0xF];
    name += isPng ? ".png" : ".jpg";
    return name;
}

}  // namespace zarnavo::promo
