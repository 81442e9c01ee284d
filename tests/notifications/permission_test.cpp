#include "notifications/notifications.h"
#include "notifications/utilities.h"
#include "platform/headless/headless_platform.h"
#include "platform/node.h"
#include "platform/pointer_input.h"
#include "platform/secure_prefs.h"
#include "platform/standin/android_bridge.h"
#include "platform/standin/notification_permission.h"
#include "platform/standin/standin_screen.h"
#include "platform/ui_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zarnavo;
using platform::PermissionStatus;
using platform::headless::HeadlessJavaBridge;

namespace {

const platform::UtcTime NOW{std::chrono::seconds{1740823200}};
constexpr const char* APP_ID = "com.zarnavo.slots";

// A permission service whose one request has the status the test gives it, counting the looks.
class ScriptedPermissions final : public platform::Permissions {
public:
    // The test changes status between frames while a running sequence waits on the request; looks
    // is mutable so that the const Status() can count its own calls.
    class Request final : public platform::PermissionRequest {
    public:
        PermissionStatus Status() const override
        {
            ++looks;
            return status;
        }
        PermissionStatus status = PermissionStatus::RequestPending;
        mutable int looks = 0;
    };

    bool HasUserAuthorizedPermission(std::string_view) const override { return false; }
    // Hands out the same request object each time, so the test can still read and change it after
    // the sequence has taken it.
    std::shared_ptr<platform::PermissionRequest> RequestNotificationPermission() override
    {
        ++requests;
        return request;
    }

    std::shared_ptr<Request> request = std::make_shared<Request>();
    int requests = 0;
};

// The game's notifications on the headless runtime, with the services the test brings; the request
// runs on the runtime's root, as the game runs it on its own node.
struct NotificationsOnRuntime {
    explicit NotificationsOnRuntime(const platform::headless::ReplacedServices& replaced = {})
        : headless(NOW, prefs, 1, replaced)
    {
        headless.deployment.appId = APP_ID;
    }

    platform::SequenceHandle StartRequest()
    {
        return headless.runtime.Root().StartSequence(notifications.RequestNotificationPermission());
    }

    // Members are built in this order and destroyed in reverse: the platform takes prefs, and the
    // notifications take the platform's services, so neither may move above what it uses.
    platform::MemoryPrefs prefs;
    platform::headless::HeadlessPlatform headless;
    notifications::Notifications notifications{headless.services, {}};
};

}  // namespace

TEST(PermissionRequestSequence, WaitsAFrameAtATimeWhilePendingAndEndsAtTheNextLookAfterTheAnswer)
{
    ScriptedPermissions permissions;
    NotificationsOnRuntime run({.permissions = &permissions});
    // A sequence runs up to its first wait as it starts: the request and the first look.
    const auto sequence = run.StartRequest();
    EXPECT_EQ(permissions.requests, 1);
    EXPECT_EQ(permissions.request->looks, 1);
    for (int frame = 1; frame <= 4; ++frame) {
        run.headless.RunFrame();
        EXPECT_EQ(permissions.request->looks, 1 + frame) << "one look per frame";
        EXPECT_TRUE(sequence.IsRunning());
    }
    // Changing the status ends nothing by itself. After one look at the start and four in the
    // loop, the sequence sees the answer at its sixth look, in the next frame; the frame after
    // that shows that an ended sequence looks no more.
    permissions.request->status = PermissionStatus::Denied;
    run.headless.RunFrame();
    EXPECT_EQ(permissions.request->looks, 6);
    EXPECT_FALSE(sequence.IsRunning());
    run.headless.RunFrame();
    EXPECT_EQ(permissions.request->looks, 6);
    EXPECT_EQ(permissions.requests, 1) << "one request, never made again";
}

TEST(PermissionRequestSequence, AnyOtherStatusEndsItAtTheFirstLook)
{
    // NotRequested counts as an answer here too: only RequestPending makes the sequence wait. No
    // frame is run, so it has to end inside StartRequest.
    for (const auto status : {PermissionStatus::NotRequested, PermissionStatus::Allowed, PermissionStatus::Denied,
                              PermissionStatus::DeniedDontAskAgain, PermissionStatus::NotificationsBlockedForApp}) {
        ScriptedPermissions permissions;
        permissions.request->status = status;
        NotificationsOnRuntime run({.permissions = &permissions});
        const auto sequence = run.StartRequest();
        EXPECT_FALSE(sequence.IsRunning()) << static_cast<int>(status);
        EXPECT_EQ(permissions.request->looks, 1) << static_cast<int>(status);
    }
}

TEST(PermissionRequestSequence, OnTheFakeTheDefaultAnswerAllowsInTheNextFrame)
{
    NotificationsOnRuntime run;
    EXPECT_FALSE(run.notifications.HasNotificationPermission());
    const auto sequence = run.StartRequest();
    EXPECT_TRUE(sequence.IsRunning()) << "the prompt is up";
    EXPECT_FALSE(run.notifications.HasNotificationPermission());
    run.headless.RunFrame();
    EXPECT_FALSE(sequence.IsRunning());
    EXPECT_TRUE(run.notifications.HasNotificationPermission());
}

namespace {

// The calls of a settings page opened without a failure, as the bridge fake writes them.
const std::vector<std::string> OPENED{
    R"({"call":"FindClass","class":"com.zarnavo.player.GameActivity","handle":1})",
    R"({"call":"GetStaticObjectField","class":1,"field":"currentActivity","handle":2})",
    R"({"call":"NewObject","class":"android.content.Intent","args":[],"handle":3})",
    R"({"call":"Call","object":2,"method":"getPackageName","args":[],"result":"com.zarnavo.slots"})",
    R"({"call":"Call","object":3,"method":"setAction","args":["android.settings.APP_NOTIFICATION_SETTINGS"],"result":""})",
    R"({"call":"Call","object":3,"method":"setFlags","args":[268435456],"result":""})",
    R"({"call":"Call","object":3,"method":"putExtra","args":["android.provider.extra.APP_PACKAGE","com.zarnavo.slots"],"result":""})",
    R"({"call":"Call","object":2,"method":"startActivity","args":[{"handle":3}],"result":""})",
    R"({"call":"Release","handle":3})",
    R"({"call":"Release","handle":2})",
    R"({"call":"Release","handle":1})",
};

// A call's line as it reads when the call fails.
std::string Failed(const std::string& line)
{
    // For an absent key rfind gives npos, the largest size_t, so min picks the key the line has.
    // The leading comma matters: in startActivity's argument the handle key follows a brace and is
    // not matched, so that line is cut at its result. The FindClass line loses its handle and ends
    // in "failed":true instead.
    const std::size_t outcome = std::min(line.rfind(",\"handle\":"), line.rfind(",\"result\":"));
    return line.substr(0, outcome) + ",\"failed\":true}";
}

}  // namespace

TEST(OpenNotificationSettings, BuildsTheIntentOfThisAppsPageAndReleasesTheIntentTheActivityAndTheClass)
{
    NotificationsOnRuntime run;
    run.notifications.OpenNotificationSettings();
    EXPECT_EQ(run.headless.bridge.Calls(), OPENED);
    EXPECT_TRUE(run.headless.bridge.Held().empty());
}

TEST(OpenNotificationSettings, AFailureAtAnyStepEndsItAndReleasesWhatWasObtainedInOrder)
{
    struct Case {
        const char* failing;     // the class, field or method whose call fails
        std::size_t step;        // its place among the calls
        std::vector<int> freed;  // the handles released after it, in order
    };
    // Handles count the objects in the order they are obtained: 1 the class, 2 the activity, 3 the
    // intent. A failed call yields none, so a failing Intent leaves 2 and 1 to free, while from
    // getPackageName on all three are held and go in reverse order.
    const std::vector<Case> cases{
        {"com.zarnavo.player.GameActivity", 0, {}},
        {"currentActivity", 1, {1}},
        {"android.content.Intent", 2, {2, 1}},
        {"getPackageName", 3, {3, 2, 1}},
        {"setAction", 4, {3, 2, 1}},
        {"setFlags", 5, {3, 2, 1}},
        {"putExtra", 6, {3, 2, 1}},
        {"startActivity", 7, {3, 2, 1}},
    };
    for (const Case& c : cases) {
        platform::DeploymentSettings deployment;
        deployment.appId = APP_ID;
        HeadlessJavaBridge bridge(deployment);
        bridge.Fail(c.failing);
        notifications::Utilities::OpenNotificationSettings(bridge);

        // The expected list is the good run up to the failing step, that step's line marked as
        // failed, then the releases. For getPackageName, step 3, that makes three lines, one
        // failed line and three releases, with no later call among them.
        std::vector<std::string> expected(OPENED.begin(), OPENED.begin() + static_cast<std::ptrdiff_t>(c.step));
        expected.push_back(Failed(OPENED[c.step]));
        for (const int handle : c.freed)
            expected.push_back(R"({"call":"Release","handle":)" + std::to_string(handle) + "}");
        EXPECT_EQ(bridge.Calls(), expected) << c.failing;
        EXPECT_TRUE(bridge.Held().empty()) << c.failing;
    }
}

namespace {

// The notifications with the desktop's stand-ins for the permission and the bridge, on the headless runtime
// with the stand-in layer.
struct NotificationsWithStandIns {
    NotificationsWithStandIns() : bridge(permission, deployment)
    {
        deployment.appId = APP_ID;
        bridge.SetPlayerClass(std::string(notifications::Utilities::mainActivityClassName));
        platform::standin::Layer::Create(run.headless.runtime, run.headless.resources, {640, 1136});
        permission.Attach(run.headless.runtime);
    }

    // Presses and releases at the world position of the named node, then runs a frame so that the
    // tap has taken effect on return. A failed ASSERT here leaves only this helper; the calling
    // test goes on.
    void Tap(std::string_view name)
    {
        const platform::Node* node = run.headless.runtime.Root().FindDescendant(name);
        ASSERT_NE(node, nullptr) << name;
        const platform::Vec2 at = platform::WorldTransformOf(*node).position;
        input.Press(at);
        input.Release(at);
        run.headless.RunFrame();
    }
    // Looks the switch up anew at each call and gives a placeholder when the node or its label is
    // missing, so that a comparison fails with a readable text instead of reading through null.
    std::string SwitchCaption() const
    {
        const platform::Node* node =
            run.headless.runtime.Root().FindDescendant("StandIn/Notifications/Allow notifications");
        const auto* label = node != nullptr ? node->GetBehaviour<platform::Label>() : nullptr;
        return label != nullptr ? label->text : "<no switch>";
    }
    const platform::standin::Screen* Top() const
    {
        return platform::standin::Layer::Find(run.headless.runtime)->TopScreen();
    }

    platform::DeploymentSettings deployment;
    platform::standin::NotificationPermission permission;
    platform::standin::AndroidBridge bridge;
    // Takes the addresses of permission and bridge, so both stand above it; input in turn needs
    // this runtime's root and comes last.
    NotificationsOnRuntime run{{.permissions = &permission, .javaBridge = &bridge}};
    platform::PointerInput input{run.headless.runtime.Root()};
};

}  // namespace

TEST(OpenNotificationSettings, OnTheDesktopTheGamesIntentOpensThePageWhoseSwitchAllowsNotifications)
{
    NotificationsWithStandIns desktop;
    desktop.run.notifications.OpenNotificationSettings();
    ASSERT_NE(desktop.Top(), nullptr);
    EXPECT_EQ(desktop.Top()->Name(), "StandIn/Notifications");
    EXPECT_EQ(desktop.bridge.HeldCount(), 0u);
    EXPECT_EQ(desktop.SwitchCaption(), "Allow notifications: off");
    EXPECT_FALSE(desktop.run.notifications.HasNotificationPermission());

    // The switch acts on the permission object that run was given as its service, which is why the
    // game's own check turns true without a request having been made.
    desktop.Tap("StandIn/Notifications/Allow notifications");
    EXPECT_TRUE(desktop.run.notifications.HasNotificationPermission());
    // The page is back, showing the switch on.
    EXPECT_EQ(desktop.SwitchCaption(), "Allow notifications: on");
    desktop.Tap("StandIn/Notifications/Back");
    EXPECT_EQ(desktop.Top(), nullptr);

    // A request now is answered at once, without a prompt.
    const auto sequence = desktop.run.StartRequest();
    EXPECT_FALSE(sequence.IsRunning());
    EXPECT_EQ(desktop.Top(), nullptr);
}
