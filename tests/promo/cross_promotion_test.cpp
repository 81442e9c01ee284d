/*
 * Runs the whole game against a fake server, cache and clock to check how a promotion gets from
 * the server's answer to an overlay on screen. The answer holds an image address and a link, split
 * by '|'; the image comes from the cache or else from a picture request, and is shown as a
 * "Banner" with its buttons on a "BG" overlay. Two prefs steer this: "OpenCount" decides whether a
 * start asks at all, and the "banner" stamp decides whether a return to the foreground does. Tests
 * set answers, prefs and cached files first, run some frames, then read the requests, nodes, links
 * and files.
 */
#include "app/scene.h"
#include "engine/game.h"
#include "platform/file_cache.h"
#include "platform/headless/headless_platform.h"
#include "platform/image_codec.h"
#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/secure_prefs.h"
#include "platform/ui_parts.h"
#include "promo/promotion_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zarnavo;
using namespace std::chrono;
using platform::Node;
using platform::Picture;
using platform::headless::MadePicture;

namespace {

// A fixed start time, so that stamps worked out from the clock come out the same on each run.
const platform::UtcTime NOW = sys_days{year{2025} / 3 / 1} + 10h;
constexpr const char* SERVER = "https://promo.test";
// The real request adds a query to this address; the fake server matches an answer by the start of
// the address, so this prefix is enough.
constexpr const char* CROSS = "https://promo.test/cross/";
constexpr const char* LINK = "market://details?id=com.maker.other";

std::vector<std::uint8_t> Png(int width, int height)
{
    return platform::EncodePng(MadePicture(width, height));
}

std::string AsText(const std::vector<std::uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// The cache file of an image address, by the type of its bytes.
std::string PngName(std::string_view imageUrl)
{
    return promo::PromotionCacheName(imageUrl, true);
}
std::string JpegName(std::string_view imageUrl)
{
    return promo::PromotionCacheName(imageUrl, false);
}

// The whole game on the headless platform at NOW, with the promotion server set and the two
// button sprites in the atlas; a test sets the prefs, the cache and the server's answers first.
class CrossPromotionTest : public ::testing::Test {
protected:
    // The order of these members matters: the platform is built on the prefs, and the pointer
    // input on the platform's root node, so each must be declared after what it uses.
    platform::MemoryPrefs prefs;
    platform::headless::HeadlessPlatform headless{NOW, prefs};
    platform::PointerInput input{headless.runtime.Root()};
    // Null until Start has built the scene; the helpers that look at the cover layer need it set.
    engine::Game* game = nullptr;

    CrossPromotionTest() { Prepare(headless); }

    // Static and given its platform, so that a test can prepare a second one for a later start of
    // the app. It must run before the scene is built.
    static void Prepare(platform::headless::HeadlessPlatform& platform)
    {
        platform.deployment.promoServer = SERVER;
        auto& atlas = platform.resources.Atlas();
        atlas.Add({.name = "bt_blue", .width = 200, .height = 80});
        atlas.Add({.name = "bt_close", .width = 64, .height = 64});
    }

    // Starts the game as its `openCount + 1`th start and lets the answers come.
    void Start(int openCount = 1)
    {
        // With 0 the key stays unset and the game takes this for its first start, which asks
        // nothing. Tests use Start(0) to make each fetch themselves, with the answer of their
        // choice.
        if (openCount > 0) prefs.SetInt("OpenCount", openCount);
        game = &app::BuildScene(headless.runtime, headless.services);
        Frames(3);
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) headless.RunFrame();
    }
    // A later call replaces the answer, which lets one test go through several bodies.
    void Answer(const std::string& body) { headless.http.AnswerBody(CROSS, body); }
    // Leaves the app paused for one frame, then gives a fetch begun by the return three frames to
    // be sent and answered.
    void ToForeground()
    {
        headless.runtime.SetApplicationPaused(true);
        headless.RunFrame();
        headless.runtime.SetApplicationPaused(false);
        Frames(3);
    }

    // Searches the whole scene and gives null if the name is not there.
    Node* Find(std::string_view name) const { return headless.runtime.Root().FindDescendant(name); }
    // The newest overlay on the cover layer that is not closing, or null.
    const Node* Overlay() const
    {
        // The index is compared before it is lowered, so three children are visited as 2, 1, 0 and
        // an empty layer not at all, without the unsigned value wrapping below zero.
        for (std::size_t i = game->coverView->ChildCount(); i-- > 0;) {
            const Node* child = game->coverView->ChildAt(i);
            if (child->Name() == "BG" && !child->IsDestroyQueued()) return child;
        }
        return nullptr;
    }
    // The overlays on the cover layer that are not closing.
    int Overlays() const
    {
        int count = 0;
        for (std::size_t i = 0; i < game->coverView->ChildCount(); ++i) {
            const Node* child = game->coverView->ChildAt(i);
            // The condition adds 1 or 0. A closed overlay can still be a child while its removal
            // is queued, hence the second part.
            count += child->Name() == "BG" && !child->IsDestroyQueued();
        }
        return count;
    }
    // Presses and releases at the node's place in the world, then runs a frame. A missing node
    // fails the test, but ASSERT_NE leaves just this helper, so the calling test goes on.
    void Tap(std::string_view name)
    {
        const Node* node = Find(name);
        ASSERT_NE(node, nullptr) << name;
        const platform::Vec2 at = platform::WorldTransformOf(*node).position;
        input.Press(at);
        input.Release(at);
        headless.RunFrame();
    }
    // Counts over the whole run and never resets. "text" is a question to the promotion server,
    // "picture" the download of an image.
    int Requests(std::string_view kind) const
    {
        const auto& requests = headless.http.Requests();
        return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                              [kind](const auto& request) { return request.kind == kind; }));
    }
    const platform::Sprite* BannerSprite() const
    {
        const Node* banner = Find("Banner");
        return banner != nullptr ? banner->GetBehaviour<platform::Image>()->sprite : nullptr;
    }
    // Nothing shown, stamped or written.
    void ExpectNothingShown() const
    {
        // The cache must be empty too, so this suits only tests that put no file there themselves.
        EXPECT_EQ(Overlay(), nullptr);
        EXPECT_EQ(Find("Banner"), nullptr);
        EXPECT_EQ(prefs.Find("banner"), std::nullopt);
        EXPECT_TRUE(headless.cache.Files().empty());
    }
};

}  // namespace

TEST_F(CrossPromotionTest, TheFirstStartAsksNothingAndTheSecondAsksWithTheLanguageCode)
{
    Start(0);
    EXPECT_TRUE(headless.http.Requests().empty());
    EXPECT_EQ(prefs.GetInt("OpenCount", 0), 1);

    // The next start of the app, on the same stored state, in French.
    platform::headless::HeadlessPlatform second{NOW + 1h, prefs};
    // Each platform has its own deployment and atlas; without this the second one would have no
    // promotion server to ask.
    Prepare(second);
    second.os.language = "French";
    app::BuildScene(second.runtime, second.services);
    second.RunFrame();
    ASSERT_EQ(second.http.Requests().size(), 1u);
    EXPECT_EQ(second.http.Requests()[0].url, "https://promo.test/cross/?title=zarnavo&platform=android&lang=fr");
    EXPECT_EQ(prefs.GetInt("OpenCount", 0), 2);
}

TEST_F(CrossPromotionTest, AnAnswerWithoutAnImageAddressOrAFailedRequestShowsNothing)
{
    Start();
    // No separator, or nothing in front of it: either way there is no image to fetch.
    for (const std::string body : {"", "https://i.test/promo.png", "|https://shop.test/", "|"}) {
        Answer(body);
        game->FetchCrossPromotion();
        Frames(3);
        EXPECT_EQ(Requests("picture"), 0) << body;
    }
    headless.http.AnswerFailure(CROSS, 500);
    game->FetchCrossPromotion();
    Frames(3);
    // One request at the start, four from the loop and one that failed: 1 + 4 + 1 = 6.
    EXPECT_EQ(Requests("text"), 6);
    EXPECT_EQ(Requests("picture"), 0);
    ExpectNothingShown();
}

TEST_F(CrossPromotionTest, ACachedImageIsShownWithoutADownloadAndDownloadOpensTheLink)
{
    // Put there before the start, so the first fetch already finds it and needs no picture
    // request.
    headless.cache.Write(PngName("https://i.test/any/promo.png"), Png(300, 200));
    // The third field must not end up in the link, which is compared whole after the tap.
    Answer(std::string("https://i.test/any/promo.png|") + LINK + "|ignored");
    Start();
    EXPECT_EQ(Requests("picture"), 0);
    ASSERT_NE(Overlay(), nullptr);
    ASSERT_NE(BannerSprite(), nullptr);
    EXPECT_EQ(BannerSprite()->width, 300);
    EXPECT_EQ(BannerSprite()->height, 200);
    EXPECT_EQ(prefs.Find("banner"), platform::IsoUtcText(headless.clock.UtcNow()));

    // The number of sounds before the tap; an equal number afterwards shows that Download makes no
    // click.
    const auto sounds = headless.audio.Events().size();
    Tap("Download");
    EXPECT_EQ(headless.os.links, std::vector<std::string>{LINK});
    EXPECT_EQ(Overlay(), nullptr);
    EXPECT_EQ(headless.audio.Events().size(), sounds);
}

TEST_F(CrossPromotionTest, CloseTakesTheOverlayAwayWithoutOpeningAnything)
{
    Answer(std::string("https://i.test/promo.jpg|") + LINK);
    // Registered for the start of the address, so it serves promo.jpg as well.
    headless.http.AnswerPicture("https://i.test/", MadePicture(300, 400));
    Start();
    ASSERT_NE(Overlay(), nullptr);
    Tap("Close");
    EXPECT_EQ(Overlay(), nullptr);
    EXPECT_TRUE(headless.os.links.empty());
}

TEST_F(CrossPromotionTest, ADownloadedImageIsCachedAsTheBytesThatCameUnderItsAddresssHashAndItsType)
{
    Start(0);
    const std::string png = AsText(Png(120, 90));
    const std::string jpeg = AsText(platform::EncodeJpeg(MadePicture(120, 90), 80));
    // The served member is a reference to one of the two strings above, which outlive the list of
    // cases.
    struct Case {
        std::string address;
        const std::string& served;
        bool isPng;
    };
    // The address's own ending says nothing: the bytes do. Any address works, a query included.
    for (const Case& c : std::vector<Case>{{"https://i.test/images/promo.png", png, true},
                                           {"https://i.test/images/promo.PNG", jpeg, false},
                                           {"https://i.test/images/promo.jpg", png, true},
                                           {"https://i.test/images/img.png?v=2", jpeg, false},
                                           {"https://i.test/", png, true}}) {
        Answer(c.address + "|" + LINK);
        headless.http.AnswerBody(c.address, c.served);
        game->FetchCrossPromotion();
        Frames(3);
        // For promo.PNG served with JPEG bytes this is the JPEG name, whatever the address ends
        // in.
        const std::string name = c.isPng ? PngName(c.address) : JpegName(c.address);
        const auto bytes = headless.cache.Read(name, 1 << 20);
        ASSERT_TRUE(bytes) << c.address;
        EXPECT_EQ(AsText(*bytes), c.served) << "never encoded again: " << c.address;
        ASSERT_NE(Overlay(), nullptr) << c.address;
        // The overlay must go before the next round, as a fetch that completes under an open one
        // shows nothing.
        Tap("Close");
    }
    // Five addresses give five files: none has overwritten another.
    EXPECT_EQ(headless.cache.Files().size(), 5u);
}

TEST_F(CrossPromotionTest, NoImageAddressNamesAFileOfTheProfile)
{
    // The names a profile holds, at the end of an address: the cache never takes them.
    Start(0);
    // Endings, parent steps and an escaped slash that would matter if any part of the address were
    // used as a file name.
    for (const char* address :
         {"https://i.test/prefs.key", "https://i.test/prefs.dat", "https://i.test/a/../prefs.lock",
          "https://i.test/sandbox-games.txt", "https://i.test/..%2Fprefs.dat.png"}) {
        Answer(std::string(address) + "|" + LINK);
        headless.http.AnswerPicture(address, MadePicture(50, 50));
        game->FetchCrossPromotion();
        Frames(3);
        ASSERT_NE(Overlay(), nullptr) << address;
        Tap("Close");
    }
    for (const auto& [name, bytes] : headless.cache.Files()) {
        EXPECT_TRUE(name.starts_with("promotion-")) << name;
        EXPECT_TRUE(name.ends_with(".png")) << name;
        // The length is fixed whatever the address: 10 characters of prefix, 16 of hash and 4 of
        // ending make 30.
        EXPECT_EQ(name.size(), std::string("promotion-0123456789abcdef.png").size()) << name;
    }
    EXPECT_EQ(headless.cache.Files().size(), 5u);
}

TEST_F(CrossPromotionTest, TheBannerIsShrunkToFitTheWindowAndItsButtonsSitByItsSize)
{
    Start(0);
    // The expected numbers below hold for this window size alone.
    ASSERT_EQ(game->WIN_SIZE.x, 640.0f);
    ASSERT_EQ(game->WIN_SIZE.y, 1136.0f);
    // downloadY and close are offsets from the banner's centre before scaling. Download sits 70
    // above the lower edge, Close 10 inside the right and upper edges, with halves in whole
    // numbers: for 400 by 301, 150 - 10 = 140 and -150 + 70 = -80.
    struct Case {
        int width;
        int height;
        float scale;
        float downloadY;
        platform::Vec2 close;
    };
    // The banner shrinks when 1.1 times a side exceeds the window and is never enlarged. A width
    // of 581 gives 639.1, which still fits 640, so the scale stays 1; 1280 gives 1408, so the
    // scale is 640 / 1408, about 0.455.
    for (const Case c :
         {Case{640, 1136, 1.0f / 1.1f, -498.0f, {310.0f, 558.0f}}, Case{400, 301, 1.0f, -80.0f, {190.0f, 140.0f}},
          Case{581, 200, 1.0f, -30.0f, {280.0f, 90.0f}}, Case{1280, 100, 640.0f / 1408.0f, 20.0f, {630.0f, 40.0f}}}) {
        // Called directly, without server or cache, so just the layout is under test.
        game->ShowBanner(MadePicture(c.width, c.height), LINK);
        const Node* banner = Find("Banner");
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(banner->Parent(), Overlay());
        EXPECT_EQ(banner->Position().x, game->SAFE_POSITION.x);
        EXPECT_EQ(banner->Position().y, game->SAFE_POSITION.y + game->BANNER_HEIGHT * 0.5f);
        // The node keeps the picture's full size; the fitting is done by its scale alone.
        EXPECT_EQ(banner->Size().x, static_cast<float>(c.width));
        EXPECT_NEAR(banner->Scale().x, c.scale, 1e-4f) << c.width << "x" << c.height;
        EXPECT_NEAR(banner->Scale().y, c.scale, 1e-4f);
        // The buttons sit where they would on the banner, scaled with it, but keep their size.
        const platform::Vec2 centre = banner->Position();
        // Both are children of the overlay, not of the banner, or they would shrink along with it.
        for (const char* button : {"Download", "Close"}) {
            EXPECT_EQ(Find(button)->Parent(), Overlay()) << button;
            EXPECT_EQ(platform::WorldTransformOf(*Find(button)).scale.x, 1.0f) << button;
        }
        EXPECT_NEAR(Find("Download")->Position().x, centre.x, 1e-3f);
        EXPECT_NEAR(Find("Download")->Position().y, centre.y + c.downloadY * c.scale, 1e-3f) << c.height;
        EXPECT_EQ(Find("Download")->Size(), (platform::Vec2{320.0f, 80.0f}));
        EXPECT_EQ(Find("DownloadLabel")->GetBehaviour<platform::Label>()->text, "DOWNLOAD");
        // The offset is scaled but the button is not: for the 1280 wide picture 630 * 0.455 puts
        // Close about 286 right of the centre.
        EXPECT_NEAR(Find("Close")->Position().x, centre.x + c.close.x * c.scale, 1e-3f) << c.width << "x" << c.height;
        EXPECT_NEAR(Find("Close")->Position().y, centre.y + c.close.y * c.scale, 1e-3f) << c.width << "x" << c.height;
        EXPECT_EQ(Find("Close")->Size(), (platform::Vec2{64.0f, 64.0f}));
        EXPECT_FLOAT_EQ(Overlay()->GetBehaviour<platform::Image>()->color.a, 0.3f);
        EXPECT_EQ(Overlay()->Size(), game->WIN_SIZE);
        Tap("Close");
    }
}

TEST_F(CrossPromotionTest, AReturnToTheForegroundFetchesOnlyMoreThanFourHoursAfterTheStamp)
{
    Start(0);
    struct Case {
        std::string stamp;
        bool fetches;
    };
    // The stamps are all worked out before the first round, so later cases are some frames older
    // when their turn comes; the margins of a second or more absorb that.
    const auto at = [this](seconds ago) { return platform::IsoUtcText(headless.clock.UtcNow() - ago); };
    for (const Case& c :
         {Case{at(3h + 59min), false}, Case{at(4h + 1min), true}, Case{at(4h - 1s), false}, Case{at(30 * 24h), true}}) {
        prefs.SetString("banner", c.stamp);
        const int before = Requests("text");
        ToForeground();
        // Compared as a difference, since the count includes the earlier rounds.
        EXPECT_EQ(Requests("text") - before, c.fetches ? 1 : 0) << c.stamp;
        // A failed fetch leaves the stamp, so the next return tries again.
        EXPECT_EQ(prefs.Find("banner"), c.stamp);
    }
    // Going to the background alone never fetches.
    prefs.SetString("banner", at(24h));
    const int before = Requests("text");
    // The stamp is a day old, so a return would fetch; the app stays paused here.
    headless.runtime.SetApplicationPaused(true);
    Frames(3);
    EXPECT_EQ(Requests("text"), before);
}

TEST_F(CrossPromotionTest, AnEmptyOrUnreadableStampIsSetAtTheReturnToTheForegroundWithoutAFetch)
{
    Start(0);
    for (const char* stamp : {"", "not a date"}) {
        // The empty case leaves the key unset. It has to come first, because each round leaves a
        // fresh stamp behind.
        if (*stamp != '\0') prefs.SetString("banner", stamp);
        ToForeground();
        EXPECT_EQ(Requests("text"), 0) << stamp;
        EXPECT_EQ(prefs.Find("banner"), platform::IsoUtcText(headless.clock.UtcNow())) << stamp;
    }
}

TEST_F(CrossPromotionTest, AFetchThatCompletesWhileAnOverlayIsOnScreenChangesNothing)
{
    Answer(std::string("https://i.test/promo.png|") + LINK);
    headless.http.AnswerPicture("https://i.test/", MadePicture(300, 400));
    Start();
    ASSERT_EQ(Overlays(), 1);
    const auto stamp = prefs.Find("banner");

    // Moves the clock on, so that a stamp written by the second fetch would differ from the first.
    headless.Advance(5.0);
    Answer(std::string("https://i.test/other.png|https://other.test/"));
    game->FetchCrossPromotion();
    Frames(5);
    // The second image is still downloaded; it is dropped when it arrives and finds an overlay
    // open.
    EXPECT_EQ(Requests("picture"), 2);
    EXPECT_EQ(Overlays(), 1);
    EXPECT_EQ(prefs.Find("banner"), stamp);
    EXPECT_EQ(BannerSprite()->height, 400);
    Tap("Download");
    // The button keeps the link of the overlay on screen, not that of the later answer.
    EXPECT_EQ(headless.os.links, std::vector<std::string>{LINK});
}

TEST_F(CrossPromotionTest, AnImageAddressThatIsNotHttpFetchesNothing)
{
    // A picture under the last part of the first address, and below an answer for file addresses:
    // both stand ready, so nothing but the check of the address can keep the overlay away.
    headless.cache.Write("passwd", Png(10, 10));
    headless.http.AnswerPicture("file://", MadePicture(100, 100));
    for (const char* address : {"file:///etc/passwd", "ftp://i.test/promo.png", "/images/promo.png"}) {
        Answer(std::string(address) + "|" + LINK);
        // The first round lets the start itself fetch; the others ask again in the running game.
        if (game == nullptr) {
            Start();
        } else {
            game->FetchCrossPromotion();
            Frames(3);
        }
        EXPECT_EQ(Requests("picture"), 0) << address;
        EXPECT_EQ(Overlay(), nullptr) << address;
    }
    // The one write is the test's own, made above.
    EXPECT_EQ(headless.cache.Writes(), 1);
}

TEST_F(CrossPromotionTest, AnAnswerLongerThanTheTextLimitIsIgnored)
{
    const std::string fields = std::string("https://i.test/promo.png|") + LINK + "|";
    headless.http.AnswerPicture("https://i.test/", MadePicture(100, 100));
    // Padding goes into the third field, which is ignored, so the length alone differs: one byte
    // over the limit here, exactly the limit in the second answer, which is accepted.
    Answer(fields + std::string(platform::MAX_TEXT_BYTES + 1 - fields.size(), 'x'));
    Start();
    EXPECT_EQ(Requests("picture"), 0);
    ExpectNothingShown();

    Answer(fields + std::string(platform::MAX_TEXT_BYTES - fields.size(), 'x'));
    game->FetchCrossPromotion();
    Frames(3);
    EXPECT_NE(Overlay(), nullptr);
}

TEST_F(CrossPromotionTest, AnImageLargerThanTheSideLimitIsNeitherShownNorWritten)
{
    Answer(std::string("https://i.test/huge.png|") + LINK);
    // Long but low: its 65,552 pixels are fewer than the 120,000 of a 300 by 400 picture that
    // other tests show, so it is the side that counts.
    headless.http.AnswerPicture("https://i.test/", MadePicture(4097, 16));
    Start();
    // The download does take place; the picture is refused once it has come.
    EXPECT_EQ(Requests("picture"), 1);
    ExpectNothingShown();
}

TEST_F(CrossPromotionTest, ALinkTheSystemCannotOpenShowsNoDownloadButtonAndSaysSoInTheLog)
{
    headless.http.AnswerPicture("https://i.test/", MadePicture(100, 100));
    Start(0);
    for (const std::string& link : std::vector<std::string>{
             "", "https://shop.test/\nrm", std::string("https://a\0b", 11), "javascript:alert(1)", "market:--help"}) {
        Answer("https://i.test/promo.png|" + link);
        game->FetchCrossPromotion();
        Frames(3);
        // A bad link costs the button, not the promotion: the image is still shown.
        ASSERT_NE(Overlay(), nullptr);
        EXPECT_EQ(Find("Download"), nullptr) << link;
        EXPECT_NE(headless.log.lines.back().text.find("cannot be opened; the overlay shows no DOWNLOAD"),
                  std::string::npos)
            << headless.log.lines.back().text;
        // The log line is one line, whatever the link holds.
        EXPECT_EQ(headless.log.lines.back().text.find('\n'), std::string::npos);
        Tap("Close");
        EXPECT_EQ(Overlay(), nullptr);
    }
    EXPECT_TRUE(headless.os.links.empty());
}

TEST_F(CrossPromotionTest, ACacheFileThatDoesNotDecodeIsRemovedAndTheImageFetchedAgain)
{
    // Half of a valid PNG, like a file cut short.
    const std::vector<std::uint8_t> damaged = [] {
        auto png = Png(300, 200);
        png.resize(png.size() / 2);
        return png;
    }();
    const std::string name = PngName("https://i.test/promo.png");
    headless.cache.Write(name, damaged);
    Answer(std::string("https://i.test/promo.png|") + LINK);
    // Gone even when the new download fails.
    headless.http.AnswerFailure("https://i.test/", 0);
    Start();
    EXPECT_EQ(Requests("picture"), 1);
    EXPECT_FALSE(headless.cache.Exists(name));
    EXPECT_EQ(Overlay(), nullptr);

    // The first fetch removed the file, so the damaged one is put back for a second try, this time
    // with a working download.
    headless.cache.Write(name, damaged);
    headless.http.AnswerPicture("https://i.test/", MadePicture(250, 150));
    game->FetchCrossPromotion();
    Frames(3);
    EXPECT_EQ(Requests("picture"), 2);
    ASSERT_NE(Overlay(), nullptr);
    // The damaged file was of a picture 300 wide, so 250 shows that the new download is on screen.
    EXPECT_EQ(BannerSprite()->width, 250);
    // The file is written in the frame after the overlay shows.
    Frames(1);
    std::string error;
    const auto cached = headless.cache.Read(name, 1 << 20);
    ASSERT_TRUE(cached);
    // Decoding the file proves that the whole new picture has replaced the damaged one.
    const auto decoded = platform::DecodeImage(*cached, {}, error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->width, 250);
}

TEST_F(CrossPromotionTest, AFailedDownloadWritesAndShowsNothingAndAWithoutServerBuildAsksNothing)
{
    Answer(std::string("https://i.test/promo.png|") + LINK);
    headless.http.AnswerFailure("https://i.test/", 404);
    Start();
    EXPECT_EQ(Requests("picture"), 1);
    // No stamp either, so a failure does not count as a promotion shown.
    ExpectNothingShown();

    // Cleared while the game runs: the server is looked up at each fetch, and the single text
    // request counted below is the one from the start.
    headless.deployment.promoServer = "";
    game->FetchCrossPromotion();
    Frames(3);
    EXPECT_EQ(Requests("text"), 1);
}
