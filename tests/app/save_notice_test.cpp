/*
 * Drives the on-screen notice about unsaved progress through whole frames of the game, with saves
 * that fail on demand. A test changes a preference or a flag and calls Frame, which moves the
 * clock that times the retries and runs one frame; Notice then reads the text out of the node
 * tree. The preferences must outlive the headless platform, which is built on them.
 */
#include "app/save_notice.h"
#include "app/scene.h"
#include "engine/symbols.h"
#include "platform/headless/headless_platform.h"
#include "platform/node.h"
#include "platform/standin/standin_screen.h"
#include "platform/ui_parts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace zarnavo;

namespace {

// The real scene on the headless backend over a profile on disk whose saves fail while `failing`
// is set, timed by a clock the test moves.
class SaveNoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zarnavo-notice-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // The hook is asked at each named step of a save. Failing at the creation of the temporary
        // file stops the save early, and since it reads `failing` at each call, a test can switch
        // it between frames.
        prefs = std::make_unique<platform::FilePrefs>(root / "profile", [this](std::string_view step) {
            return failing && step == "create-temp" ? platform::WriteFault::Fail : platform::WriteFault::None;
        });
        prefs->SetClock([this] { return now; });
        // The start time is 2025-03-01 10:00:00 UTC.
        headless = std::make_unique<platform::headless::HeadlessPlatform>(
            platform::UtcTime{std::chrono::seconds{1740823200}}, *prefs);
        app::BuildScene(headless->runtime, headless->services);
    }
    void TearDown() override
    {
        // The platform goes first because it was built with a reference to the preferences; the
        // folder goes last, when nothing uses it any more.
        headless.reset();
        prefs.reset();
        std::filesystem::remove_all(root);
    }

    // `seconds` is a point in time, not a step. It is set before the frame so that a retry due by
    // then happens within it.
    void Frame(double seconds)
    {
        now = seconds;
        headless->RunFrame();
    }

    // The notice's text, or nothing while it is not shown.
    std::optional<std::string> Notice() const
    {
        const platform::Node* text = headless->runtime.Root().FindDescendant("StandIn/SaveFailed/Text");
        if (text == nullptr) return std::nullopt;
        const auto* label = text->GetBehaviour<platform::Label>();
        return label != nullptr ? std::optional(label->text) : std::nullopt;
    }

    std::filesystem::path root;
    bool failing = false;
    double now = 0.0;
    std::unique_ptr<platform::FilePrefs> prefs;
    std::unique_ptr<platform::headless::HeadlessPlatform> headless;
};

}  // namespace

TEST_F(SaveNoticeTest, ShowsWhileSavingKeepsFailingAndGoesOnceASaveGoesThrough)
{
    app::ShowSaveFailures(headless->runtime, *prefs);
    Frame(0.0);
    EXPECT_FALSE(prefs->Dirty());
    EXPECT_EQ(Notice(), std::nullopt);

    failing = true;
    prefs->SetInt(engine::KEY_SPIN_COUNT, 1);
    Frame(0.5);
    EXPECT_EQ(Notice(), "Your progress could not be saved: injected failure");
    // Retried and failing still, it stays one notice.
    Frame(2.0);
    Frame(4.0);
    EXPECT_EQ(Notice(), "Your progress could not be saved: injected failure");
    // Repeated failures must not add a second notice beside the first.
    EXPECT_EQ(headless->runtime.Root().FindDescendant("StandIn/SaveFailed 2"), nullptr);

    failing = false;
    Frame(4.5);
    EXPECT_TRUE(prefs->Dirty());  // the retry waits four seconds now
    // The last failed try was at 4.0, so the next is due at 4.0 + 4 = 8.0.
    Frame(8.0);
    EXPECT_FALSE(prefs->Dirty());
    EXPECT_EQ(Notice(), std::nullopt);
}

TEST_F(SaveNoticeTest, AStoreBehindTheFilesThatRefusesIsToldAndAStripOpenedLaterStaysBelow)
{
    std::string refused = "the browser's storage refused it";
    // The callback returns the text of a failure behind the files, or an empty string for none. It
    // captures by reference, so clearing `refused` later takes effect at the next frame.
    app::ShowSaveFailures(headless->runtime, *prefs, [&refused] { return refused; });
    Frame(0.0);
    EXPECT_EQ(Notice(), "Your progress could not be saved: the browser's storage refused it");

    auto* layer = platform::standin::Layer::Find(headless->runtime);
    ASSERT_NE(layer, nullptr);
    platform::standin::Strip::Open(*layer, "Banner", 100.0f, "Test Ad");
    // The banner was opened after the notice, so a frame has to pass before their order is
    // checked.
    Frame(0.1);
    const platform::Node* notice = headless->runtime.Root().FindDescendant("StandIn/SaveFailed");
    const platform::Node* banner = headless->runtime.Root().FindDescendant("StandIn/Banner");
    ASSERT_NE(notice, nullptr);
    ASSERT_NE(banner, nullptr);
    EXPECT_GT(notice->SiblingIndex(), banner->SiblingIndex());

    // A failure of the files themselves is told first; once all is stored the notice goes.
    failing = true;
    prefs->SetInt(engine::KEY_SPIN_COUNT, 1);
    // Both failures are present now, and the text must be the one from the files.
    Frame(0.5);
    EXPECT_EQ(Notice(), "Your progress could not be saved: injected failure");
    failing = false;
    refused.clear();
    // Far enough ahead for the retry to be due; the notice goes because neither source reports a
    // failure any more.
    Frame(8.0);
    EXPECT_EQ(Notice(), std::nullopt);
}
