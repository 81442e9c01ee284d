#include "app/screenshot_run.h"

#include "app/assets_location.h"
#include "app/desktop_setup.h"
#include "app/profile.h"
#include "app/script.h"
#include "engine/game.h"
#include "notifications/utilities.h"
#include "platform/desktop/label_ink.h"
#include "platform/desktop/offscreen_platform.h"
#include "platform/headless/headless_permissions.h"
#include "platform/headless/script_verbs.h"

#include <cstdlib>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace zarnavo::app {

namespace {

// The stand-in's permission as a script sees it: the player answers its prompt by tapping it, so
// it takes no verbs, but `dump permission` prints the state the answer left.
class StandInPermissionView final : public platform::headless::ScriptableFake {
public:
    explicit StandInPermissionView(const platform::standin::NotificationPermission& permission)
        : _permission(permission)
    {}

    const platform::headless::ScriptVerbTable& Table() const override
    {
        static const platform::headless::ScriptVerbTable none{platform::headless::HeadlessPermissions::TABLE.service,
                                                              {}};
        return none;
    }
    std::string Refusal() const override
    {
        return "the stand-in's prompt is answered by tapping it (StandIn/Permission/Allow)";
    }
    void Dump(std::ostream& out) const override
    {
        out << "{\"status\":\"" << platform::PermissionStatusName(_permission.Status()) << "\"}\n";
    }

private:
    const platform::standin::NotificationPermission& _permission;
};

// The offscreen platform as a play script drives it: frames of exactly 1/60 s with a clock the
// script sets and the fakes it drives, as on the headless backend, but with the real pictures and
// fonts drawn by the desktop renderer. Sounds and links are recorded, not played or opened.
class OffscreenBackend final : public ScriptBackend {
public:
    OffscreenBackend(platform::SecurePrefs& prefs, const std::filesystem::path& assetDir, platform::Screen screen,
                     platform::DeploymentSettings deployment)
        : _offscreen(platform::SystemClock().UtcNow(), prefs, assetDir), _ink(_offscreen.resources)
    {
        _headless.random = platform::PlatformRandom();
        _headless.screen = screen;
        _headless.deployment = std::move(deployment);
    }

    void UseCache(const std::filesystem::path& directory) { _offscreen.cache.UseDirectory(directory); }

    // The stand-ins keep their state in the profile and take their test modes, as in the window.
    void UseStandIns(const std::filesystem::path& profileDir, const Options& options)
    {
        for (platform::standin::ProfileStandIn* standIn : _offscreen.StandIns())
            UseProfileStandIn(*standIn, options, profileDir);
        _offscreen.bridge.SetPlayerClass(std::string(notifications::Utilities::mainActivityClassName));
    }

    platform::Runtime& GetRuntime() override { return _headless.runtime; }
    platform::Services& GetServices() override { return _headless.services; }
    void SetScreen(const platform::Screen& screen) override { _headless.screen = screen; }
    void SetUtcNow(platform::UtcTime now) override { _headless.SetUtcNow(now); }
    void Seed(std::uint64_t seed) override { _headless.random.Seed(seed); }
    void BeforeStart() override { _offscreen.OpenVideo(_videoError); }
    void RunFrame() override { _headless.RunFrame(); }
    void Advance(double seconds) override { _headless.Advance(seconds); }
    const platform::headless::HeadlessAudio& Audio() const override { return _headless.audio; }
    // The clips were loaded by the desktop resources, which know their names.
    const platform::Resources& ClipNames() const override { return _offscreen.resources; }
    const platform::headless::HeadlessOs& Os() const override { return _headless.os; }
    // The stand-ins the offscreen platform brings replace their fakes, which the headless platform
    // then hands out none of: their screens are tapped by name, not scripted. The permission's state
    // can still be dumped.
    platform::headless::ScriptableFake* Fake(std::string_view service) override
    {
        if (service == platform::headless::HeadlessPermissions::TABLE.service) return &_permissionView;
        return _headless.Fake(service);
    }

    const platform::Screen& GetScreen() const override { return _headless.screen; }
    platform::LabelInk* Ink() override { return &_ink; }

    // Draws the tree as the last frame left it and writes the picture.
    bool SaveFrame(const std::filesystem::path& file, std::string& error)
    {
        platform::sdl::TreeRenderer* renderer = _offscreen.Renderer();
        if (renderer == nullptr) {
            error = "cannot render offscreen: " +
                    (_videoError.empty() ? std::string("the game did not start") : _videoError);
            return false;
        }
        const platform::Node* controller = _headless.runtime.Root().FindChild("Game");
        const auto* game = controller != nullptr ? controller->GetBehaviour<engine::Game>() : nullptr;
        if (game != nullptr) renderer->SetView(game->WIN_SIZE);
        renderer->Draw(_headless.runtime.Root());
        return _offscreen.Video()->SaveScreenshot(file, error);
    }

private:
    platform::desktop::OffscreenPlatform _offscreen;
    platform::headless::HeadlessPlatform& _headless = _offscreen.headless;
    platform::desktop::FontInk _ink;
    StandInPermissionView _permissionView{_offscreen.permission};
    std::string _videoError;
};

}  // namespace

int RunScreenshot(const Options& options, std::ostream& out, std::ostream& err)
{
    std::vector<ScriptLine> lines;
    if (!options.script.empty()) {
        auto read = ReadScript(options.script, err);
        if (!read) return 2;
        lines = std::move(*read);
    }
    // Without --profile the picture is drawn on a throwaway profile, which needs no syncing.
    std::optional<ThrowawayProfileDir> throwaway;
    if (options.profile.empty()) throwaway.emplace();
    const std::filesystem::path profileDir = throwaway ? throwaway->Path() : options.profile;
    if (profileDir.empty()) {
        err << "zarnavo: cannot make a throwaway profile for the screenshot; give one with --profile DIR\n";
        return 1;
    }
    auto profile = OpenProfile(profileDir, throwaway ? platform::Durability::Scratch : platform::Durability::Durable);
    if (!profile) return 1;
    int exitCode = 0;
    {
        OffscreenBackend backend(*profile, AssetDir(options), ScreenFrom(options), LoadDeployment(err));
        backend.UseStandIns(profileDir, options);
        backend.UseCache(profileDir / "cache");
        exitCode = RunScriptLines(backend, *profile, lines, options.script.string(), out, err, true);
        std::string error;
        if (exitCode == 0 && !backend.SaveFrame(options.screenshot, error)) {
            err << "zarnavo: cannot write the screenshot " << options.screenshot.string() << ": " << error << "\n";
            exitCode = 1;
        }
    }
    if (!CloseProfile(*profile) && exitCode == 0) exitCode = 1;
    return exitCode;
}

}  // namespace zarnavo::app
