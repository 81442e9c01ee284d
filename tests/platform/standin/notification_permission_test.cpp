#include "platform/standin/notification_permission.h"
#include "platform/standin/android_bridge.h"
#include "support/headless_rig.h"

#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/secure_prefs.h"
#include "platform/standin/standin_screen.h"
#include "platform/ui_parts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace zarnavo::platform;
using standin::AndroidBridge;
using standin::Layer;
using standin::NotificationPermission;

namespace {

constexpr const char* APP_ID = "com.zarnavo.slots";
// The bridge finds only the class it was given through SetPlayerClass; another name makes
// FindClass fail.
constexpr const char* PLAYER = "com.example.Player";

// A directory for one state file, removed with all it holds. Declare it before the Phone that uses
// it, so that the Phone is destroyed first.
struct TempDir {
    TempDir()
    {
        // An array and not a pointer to the literal, because mkdtemp writes the chosen name into
        // it.
        char pattern[] = "/tmp/zarnavo-permission-XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(dir); }
    std::filesystem::path File() const { return dir / "standin-permission.txt"; }
    std::filesystem::path dir;
};

// The stand-in permission and bridge on the headless runtime with the stand-in layer: one run of
// the program, keeping its state in `stateFile` when one is given.
struct Phone {
    explicit Phone(const std::filesystem::path& stateFile = {}) : bridge(permission, deployment)
    {
        deployment.appId = APP_ID;
        bridge.SetPlayerClass(PLAYER);
        Layer::Create(headless.runtime, headless.resources, {640, 1136});
        permission.Attach(headless.runtime);
        // Taken up before the first frame, so a test starts with the decision the last run kept.
        if (!stateFile.empty()) permission.UseStateFile(stateFile);
        headless.RunFrame();
    }

    // Dereferenced unchecked, as the constructor has created the layer.
    Layer& GetLayer() const { return *Layer::Find(headless.runtime); }
    std::string TopName() const
    {
        // A text in place of null lets a failed comparison print what was missing, and lets tests
        // compare without a check.
        const auto* top = GetLayer().TopScreen();
        return top != nullptr ? top->Name() : "<none>";
    }
    std::string TextOf(std::string_view name) const
    {
        const Node* node = headless.runtime.Root().FindDescendant(name);
        const auto* label = node != nullptr ? node->GetBehaviour<Label>() : nullptr;
        return label != nullptr ? label->text : "<none>";
    }
    // Presses and releases at the node's world position, then runs a frame for the tap to take
    // effect. A missing node ends only this function, so the test goes on to its own checks.
    void Tap(std::string_view name)
    {
        const Node* node = headless.runtime.Root().FindDescendant(name);
        ASSERT_NE(node, nullptr) << name;
        const Vec2 at = WorldTransformOf(*node).position;
        input.Press(at);
        input.Release(at);
        headless.RunFrame();
    }

    // The order of the members matters. `headless` is built from `prefs`, `input` from the runtime
    // in `headless`, and `bridge` from `deployment` and `permission`. They are destroyed in
    // reverse, so none of them outlives what it was built from.
    MemoryPrefs prefs;
    zarnavo::testing::HeadlessRig headless{UtcTime{std::chrono::seconds{1740823200}}, prefs};
    PointerInput input{headless.runtime.Root()};
    DeploymentSettings deployment;
    NotificationPermission permission;
    AndroidBridge bridge;
};

std::string ReadFile(const std::filesystem::path& file)
{
    // A file that cannot be opened reads as an empty string. The stream buffer iterators keep
    // white space and line breaks.
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(StandInPermission, ThePromptWaitsForThePlayerAndTheSecondRefusalIsForGood)
{
    Phone phone;
    const auto first = phone.permission.RequestNotificationPermission();
    EXPECT_EQ(phone.TopName(), "StandIn/Permission");
    EXPECT_EQ(phone.TextOf("StandIn/Permission/Title"), "Allow Zarnavo to send you notifications?");
    phone.headless.Advance(2);
    // Time does not answer the prompt; only a tap does.
    EXPECT_EQ(first->Status(), PermissionStatus::RequestPending);
    // A second request while the prompt is up waits for the same answer.
    const auto second = phone.permission.RequestNotificationPermission();
    // Still one screen: the second request joined the prompt that was up and did not stack
    // another.
    EXPECT_EQ(phone.GetLayer().ScreenCount(), 1u);

    phone.Tap("StandIn/Permission/Don't allow");
    EXPECT_EQ(first->Status(), PermissionStatus::Denied);
    // One tap settles both requests, not just the one that opened the prompt.
    EXPECT_EQ(second->Status(), PermissionStatus::Denied);
    EXPECT_EQ(phone.GetLayer().ScreenCount(), 0u);
    EXPECT_FALSE(phone.permission.HasUserAuthorizedPermission(POST_NOTIFICATIONS));

    // Refused once, it asks again; refused twice, never again.
    const auto again = phone.permission.RequestNotificationPermission();
    EXPECT_EQ(phone.TopName(), "StandIn/Permission");
    phone.Tap("StandIn/Permission/Don't allow");
    EXPECT_EQ(again->Status(), PermissionStatus::DeniedDontAskAgain);
    const auto after = phone.permission.RequestNotificationPermission();
    // Settled as soon as the request returns, with no tap and no frame in between.
    EXPECT_EQ(after->Status(), PermissionStatus::DeniedDontAskAgain);
    EXPECT_EQ(phone.GetLayer().ScreenCount(), 0u) << "no prompt once refused for good";
}

TEST(StandInPermission, TheDecisionIsKeptInTheProfileAcrossRestartsButAPromptIsNot)
{
    TempDir dir;
    {
        Phone phone(dir.File());
        phone.permission.RequestNotificationPermission();
        phone.Tap("StandIn/Permission/Don't allow");
        // The program ends with the next prompt up, unanswered.
        phone.permission.RequestNotificationPermission();
        // The status in memory is pending now, while the file goes on holding the last decision.
        EXPECT_EQ(phone.permission.Status(), PermissionStatus::RequestPending);
    }
    // Had the pending state been written, the next run would wait for an answer to a prompt that
    // is no longer there.
    EXPECT_NE(ReadFile(dir.File()).find("permission=denied\n"), std::string::npos) << ReadFile(dir.File());
    {
        Phone phone(dir.File());
        EXPECT_EQ(phone.permission.Status(), PermissionStatus::Denied);
        const auto request = phone.permission.RequestNotificationPermission();
        phone.Tap("StandIn/Permission/Allow");
        EXPECT_EQ(request->Status(), PermissionStatus::Allowed);
    }
    Phone phone(dir.File());
    EXPECT_TRUE(phone.permission.HasUserAuthorizedPermission(POST_NOTIFICATIONS));
    // Once allowed, a request is answered at once, without a prompt.
    EXPECT_EQ(phone.permission.RequestNotificationPermission()->Status(), PermissionStatus::Allowed);
    EXPECT_EQ(phone.GetLayer().ScreenCount(), 0u);
    // No temporary file may be left beside the state file after the decisions were saved.
    EXPECT_FALSE(std::filesystem::exists(dir.File().string() + ".tmp"));
}

TEST(StandInPermission, AFileThatDoesNotReadRightCountsAsNotRequested)
{
    // Pending is no decision to restore, and "Allowed" fails because case counts. The entry
    // starting with a NUL needs its length, or it would be an empty string. In the last one a good
    // line does not make up for the junk before it.
    const std::vector<std::string> damaged{
        "",
        "permission=pending\n",
        "permission=maybe\n",
        "permission=Allowed\n",
        std::string("\x00\xff\x13permission=allowed", 20),
        std::string(5000, 'x') + "\npermission=allowed\n",
    };
    for (const std::string& text : damaged) {
        // A new directory each round, so the prompt and state of one case cannot reach the next.
        TempDir dir;
        std::ofstream(dir.File(), std::ios::binary) << text;
        Phone phone(dir.File());
        EXPECT_EQ(phone.permission.Status(), PermissionStatus::NotRequested) << text.substr(0, 40);
        // It asks as on a first start.
        phone.permission.RequestNotificationPermission();
        EXPECT_EQ(phone.TopName(), "StandIn/Permission");
    }
    // A directory where the file should be is no better.
    TempDir dir;
    // The path exists here but cannot be read as a file, which has to be handled like damaged
    // text.
    std::filesystem::create_directory(dir.File());
    Phone phone(dir.File());
    EXPECT_EQ(phone.permission.Status(), PermissionStatus::NotRequested);
}

namespace {

// An intent as the game builds it, or with one part changed.
struct Intent {
    std::string action = "android.settings.APP_NOTIFICATION_SETTINGS";
    std::int32_t flags = 0x10000000;
    // Empty means that putExtra is not called at all, which is not the same as sending another
    // package.
    std::optional<std::string> package = std::string(APP_ID);
    std::string playerClass = PLAYER;
    std::string field = "currentActivity";
    bool startsTheIntent = true;  // false: starts the activity itself
};

// Starts an activity with the intent, as the game does, releasing every handle; the result of
// "startActivity", or nothing when an earlier call failed.
std::optional<std::string> StartActivity(AndroidBridge& bridge, const Intent& intent)
{
    using Argument = JavaBridge::Argument;
    const auto javaClass = bridge.FindClass(intent.playerClass);
    // Nothing is held yet, so this early return has no handle to release.
    if (!javaClass) return std::nullopt;
    std::optional<std::string> result;
    const auto activity = bridge.GetStaticObjectField(*javaClass, intent.field);
    const auto made = bridge.NewObject("android.content.Intent", {});
    // When either handle is missing the calls are skipped, but control still reaches the release
    // loop and `result` stays empty.
    if (activity && made) {
        const std::vector<Argument> action{intent.action};
        const std::vector<Argument> flags{intent.flags};
        // The results of the calls that fill in the intent are not looked at; only the one from
        // startActivity is returned.
        bridge.Call(*made, "setAction", action);
        bridge.Call(*made, "setFlags", flags);
        if (intent.package) {
            const std::vector<Argument> extra{std::string("android.provider.extra.APP_PACKAGE"), *intent.package};
            bridge.Call(*made, "putExtra", extra);
        }
        // Passing the activity itself gives a handle that is valid but is no intent.
        const std::vector<Argument> started{intent.startsTheIntent ? *made : *activity};
        result = bridge.Call(*activity, "startActivity", started);
    }
    // Runs whether or not the start worked, newest handle first. The tests count on it when they
    // expect HeldCount to be 0.
    for (const auto& handle : {made, activity, javaClass}) {
        if (handle) bridge.Release(*handle);
    }
    return result;
}

}  // namespace

TEST(StandInAndroidBridge, TheGamesIntentOpensTheSettingsPageWhoseSwitchTurnsThePermissionOnAndOff)
{
    Phone phone;
    // An empty text means the call worked and returned nothing; a failed call gives nullopt.
    EXPECT_EQ(StartActivity(phone.bridge, {}), "");
    EXPECT_EQ(phone.bridge.HeldCount(), 0u);
    EXPECT_EQ(phone.TopName(), "StandIn/Notifications");
    // A permission that was never asked for shows as off, just like a refused one.
    EXPECT_EQ(phone.TextOf("StandIn/Notifications/Allow notifications"), "Allow notifications: off");
    phone.Tap("StandIn/Notifications/Allow notifications");
    EXPECT_EQ(phone.permission.Status(), PermissionStatus::Allowed);
    EXPECT_EQ(phone.TextOf("StandIn/Notifications/Allow notifications"), "Allow notifications: on");
    phone.Tap("StandIn/Notifications/Allow notifications");
    // Switching off leaves Denied; it does not go back to NotRequested.
    EXPECT_EQ(phone.permission.Status(), PermissionStatus::Denied);
    phone.Tap("StandIn/Notifications/Back");
    EXPECT_EQ(phone.GetLayer().ScreenCount(), 0u);
}

TEST(StandInAndroidBridge, AnyOtherIntentFailsAsAnUnknownActivityWould)
{
    struct Case {
        const char* what;
        Intent intent;
    };
    // Each intent below differs from the accepted one in a single part, so a failing case points
    // at one check.
    Intent otherAction;
    otherAction.action = "android.settings.APPLICATION_DETAILS_SETTINGS";
    Intent noNewTask;
    noNewTask.flags = 0;
    Intent otherApp;
    otherApp.package = "com.example.other";
    Intent noPackage;
    noPackage.package.reset();
    Intent notAnIntent;
    notAnIntent.startsTheIntent = false;
    Intent otherClass;
    otherClass.playerClass = "com.example.Other";
    Intent otherField;
    otherField.field = "mainActivity";
    const std::vector<Case> cases{
        {"another action", otherAction}, {"no new-task flag", noNewTask},      {"another app's package", otherApp},
        {"no package", noPackage},       {"the activity itself", notAnIntent}, {"another class", otherClass},
        {"another field", otherField},
    };
    for (const Case& c : cases) {
        // A new Phone for each case, so screens and handles left by one cannot change the counts
        // of another.
        Phone phone;
        EXPECT_EQ(StartActivity(phone.bridge, c.intent), std::nullopt) << c.what;
        EXPECT_EQ(phone.GetLayer().ScreenCount(), 0u) << c.what;
        // A refused start must leave no handle behind either, including when the class or the
        // field was not found.
        EXPECT_EQ(phone.bridge.HeldCount(), 0u) << c.what;
    }
    // A released intent is gone.
    Phone phone;
    const auto made = phone.bridge.NewObject("android.content.Intent", {});
    ASSERT_TRUE(made);
    phone.bridge.Release(*made);
    const std::vector<JavaBridge::Argument> action{std::string("android.settings.APP_NOTIFICATION_SETTINGS")};
    // A handle used after its release makes the call fail, even with an action that would
    // otherwise be accepted.
    EXPECT_EQ(phone.bridge.Call(*made, "setAction", action), std::nullopt);
}
