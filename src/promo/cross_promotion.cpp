#include "engine/game.h"
#include "platform/file_cache.h"
#include "platform/http.h"
#include "platform/image_codec.h"
#include "platform/node.h"
#include "platform/node_handle.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::engine {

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
constexpr int JPEG_QUALITY = 75;
// A banner that would fill more than 1 / 1.1 of the window either way is shrunk to that.
constexpr float BANNER_MARGIN = 1.1f;

// The image address's last "/"-separated part, the whole address without one: the cache file.
std::string_view ImageFileName(std::string_view imageUrl)
{
    const std::size_t slash = imageUrl.rfind('/');
    return slash == std::string_view::npos ? imageUrl : imageUrl.substr(slash + 1);
}

// A name from the server may name a cache file only when it is plain (it cannot leave the cache or
// hide there) and has the three characters that choose the format.
bool IsCacheName(std::string_view name)
{
    return name.size() >= 3 && platform::IsPlainFileName(name);
}

// Whether the name's last three characters, lower-cased, are "png"; anything else is kept as JPEG.
bool IsPngName(std::string_view name)
{
    std::string extension(name.substr(name.size() - 3));
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == "png";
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

std::string Game::CrossUrl() const
{
    std::string_view server = services.deployment.promoServer;
    while (server.ends_with('/')) server.remove_suffix(1);
    if (server.empty()) return {};
    return std::string(server) + "/cross/?title=" + platform::UrlEncode(PROJECT_ID);
}

void Game::FetchCrossPromotion()
{
    StartSequence(WWWBannerInfo());
}

platform::Sequence Game::WWWBannerInfo()
{
    const std::string crossUrl = CrossUrl();
    if (!platform::IsFetchableUrl(crossUrl)) co_return;
    const std::string platformName = services.os.IsIos() ? "ios" : "android";
    const std::string url =
        crossUrl + "&platform=" + platform::UrlEncode(platformName) + "&lang=" + platform::UrlEncode(Language());
    // Kept here while the sequence waits and reads the answer; released when it ends.
    const platform::Pending<platform::TextAnswer> request = services.http.GetText(url);
    const platform::TextAnswer& answer = co_await request;
    if (!answer.ok || answer.body.size() > platform::MAX_TEXT_BYTES) co_return;

    const std::vector<std::string_view> fields = SplitFields(answer.body);
    if (fields.size() < 2 || fields[0].empty()) co_return;
    const std::string imageUrl(fields[0]);
    const std::string bannerLink(fields[1]);
    // Only an image the client would fetch counts, even when a file of its name is in the cache;
    // and a name that is not plain never reaches the cache.
    const std::string_view fileName = ImageFileName(imageUrl);
    if (!platform::IsFetchableUrl(imageUrl) || !IsCacheName(fileName)) co_return;

    if (services.cache.Exists(fileName)) {
        const platform::ImageLimits limits;
        std::string error;
        const auto bytes = services.cache.Read(fileName, limits.maxBytes);
        const auto picture = bytes ? platform::DecodeImage(*bytes, limits, error) : std::nullopt;
        if (picture && IsShowable(*picture)) {
            ShowBanner(*picture, bannerLink);
            co_return;
        }
        // A file that does not decode would be shown broken at every start: it goes, and the image
        // is fetched again.
        services.cache.Remove(fileName);
    }
    StartSequence(WWWBannerImage(imageUrl, bannerLink));
}

platform::Sequence Game::WWWBannerImage(std::string imageUrl, std::string bannerLink)
{
    const std::string fileName(ImageFileName(imageUrl));
    if (!platform::IsFetchableUrl(imageUrl) || !IsCacheName(fileName)) co_return;
    const platform::Pending<platform::PictureAnswer> request = services.http.GetPicture(imageUrl);
    const platform::PictureAnswer& answer = co_await request;
    if (!answer.ok || !IsShowable(answer.picture)) co_return;

    const std::vector<std::uint8_t> bytes =
        IsPngName(fileName) ? platform::EncodePng(answer.picture) : platform::EncodeJpeg(answer.picture, JPEG_QUALITY);
    if (!bytes.empty()) services.cache.Write(fileName, bytes);
    ShowBanner(answer.picture, bannerLink);
}

void Game::ShowBanner(const platform::Picture& texture, const std::string& bannerLink)
{
    if (isBannerView || coverView == nullptr) return;
    const platform::Sprite* sprite = services.resources.AddPicture(BANNER_PICTURE, texture);
    if (sprite == nullptr) return;
    isBannerView = true;
    const int w = texture.width;
    const int h = texture.height;

    Node& bg = Place(*coverView, CreateImage("BG", "", WIN_SIZE, BANNER_DIM, ImageType::Sliced), {0.0f, 0.0f});
    Node& banner = Place(bg, CreateImage("Banner", sprite, {0.0f, 0.0f}, platform::WHITE, ImageType::Simple),
                         {SAFE_POSITION.x, SAFE_POSITION.y + BANNER_HEIGHT * 0.5f});
    const float wide = static_cast<float>(w) * BANNER_MARGIN / WIN_SIZE.x;
    const float tall = static_cast<float>(h) * BANNER_MARGIN / WIN_SIZE.y;
    if (wide > 1.0f || tall > 1.0f) {
        const float scale = 1.0f / std::max(wide, tall);
        banner.SetScale({scale, scale});
    }

    const NodeHandle overlay = bg.Handle();
    const auto close = [this, overlay] {
        if (Node* node = overlay.Get()) node->Destroy();
        isBannerView = false;
    };
    Node& download = Place(banner,
                           CreateButton(
                               "Download", "bt_blue", {320.0f, 80.0f},
                               [this, overlay, close, bannerLink] {
                                   if (!IsOpen(overlay)) return;
                                   services.os.OpenLink(bannerLink);
                                   close();
                               },
                               "", ""),
                           {0.0f, static_cast<float>(-h / 2 + 70)});
    Node& label = Place(download,
                        CreateLabel("DownloadLabel", COMMON_FONT, "DOWNLOAD", 40, platform::WHITE, {400.0f, 100.0f},
                                    platform::TextAnchor::MiddleCenter, 1.0f),
                        {0.0f, 0.0f});
    label.AddBehaviour<platform::Outline>().color = platform::BLACK;
    Place(banner,
          CreateButton(
              "Close", "bt_close", {0.0f, 0.0f},
              [overlay, close] {
                  if (IsOpen(overlay)) close();
              },
              "", ""),
          {static_cast<float>(w / 2 - 10), static_cast<float>(h / 2 - 10)});

    services.prefs.SetString(KEY_BANNER, platform::IsoUtcText(services.clock.UtcNow()));
}

void Game::OnApplicationPause(bool paused)
{
    if (paused) return;
    auto& prefs = services.prefs;
    const platform::UtcTime now = services.clock.UtcNow();
    // A stamp that does not read back counts as none: the four hours start now.
    const auto stamp = ReadDateTime(KEY_BANNER);
    if (!stamp) {
        prefs.SetString(KEY_BANNER, platform::IsoUtcText(now));
        return;
    }
    if (*stamp + BANNER_INTERVAL < now) FetchCrossPromotion();
}

}  // namespace zarnavo::engine
