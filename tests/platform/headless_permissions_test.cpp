/*
 * Checks how notification permission requests are settled, on the bare state object and then
 * through a whole headless platform run by script verbs, and how the Java bridge fake fails calls
 * on demand. A request hands back an object to poll: it reads pending while a prompt is up and
 * takes the outcome once an answer comes. On the platform that answer comes from a frame or a
 * verb, so the order of requests, frames and verbs matters. Both fakes are also checked through
 * their dumps.
 */
#include "platform/headless/headless_permissions.h"
#include "platform/headless/headless_java_bridge.h"
#include "platform/headless/headless_platform.h"
#include "platform/secure_prefs.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace zarnavo::platform;
using zarnavo::platform::headless::HeadlessPlatform;

namespace {

const UtcTime NOW{std::chrono::seconds{1740823200}};

std::string DumpOf(const headless::ScriptableFake& fake)
{
    std::ostringstream out;
    fake.Dump(out);
    return out.str();
}

}  // namespace

// What a phone does with a request in each state, and with the player's answer to its prompt.
TEST(NotificationPermissionState, ARequestIsAnsweredAtOnceOnceDecidedAndThePromptAsksOtherwise)
{
    struct Case {
        PermissionStatus before;
        std::optional<bool> allow;  // the answer to the prompt; nothing: no prompt comes up
        PermissionStatus after;
    };
    const std::vector<Case> cases{
        {PermissionStatus::NotRequested, true, PermissionStatus::Allowed},
        {PermissionStatus::NotRequested, false, PermissionStatus::Denied},
        {PermissionStatus::Denied, true, PermissionStatus::Allowed},
        // The second refusal is for good.
        {PermissionStatus::Denied, false, PermissionStatus::DeniedDontAskAgain},
        {PermissionStatus::Allowed, std::nullopt, PermissionStatus::Allowed},
        {PermissionStatus::DeniedDontAskAgain, std::nullopt, PermissionStatus::DeniedDontAskAgain},
        {PermissionStatus::NotificationsBlockedForApp, std::nullopt, PermissionStatus::NotificationsBlockedForApp},
    };
    for (const Case& c : cases) {
        const auto name = PermissionStatusName(c.before);
        NotificationPermissionState state;
        state.Set(c.before);
        bool opensPrompt = false;
        const auto request = state.Request(opensPrompt);
        EXPECT_EQ(opensPrompt, c.allow.has_value()) << name;
        // Rows with an answer are the ones that open a prompt. For Denied refused again, the
        // request reads RequestPending while Decided() still gives Denied; the answer then moves
        // request and state to DeniedDontAskAgain.
        if (c.allow) {
            EXPECT_EQ(request->Status(), PermissionStatus::RequestPending) << name;
            EXPECT_EQ(state.Decided(), c.before) << name;
            state.Answer(*c.allow);
        }
        EXPECT_EQ(request->Status(), c.after) << name;
        EXPECT_EQ(state.Status(), c.after) << name;
    }
}

TEST(NotificationPermissionState, RequestsMadeWhileThePromptIsUpWaitForItsOneAnswer)
{
    NotificationPermissionState state;
    bool opensPrompt = false;
    const auto first = state.Request(opensPrompt);
    EXPECT_TRUE(opensPrompt);
    // The flag is written on this call too: it was true from the first request and must come back
    // false, since a prompt is already up.
    const auto second = state.Request(opensPrompt);
    EXPECT_FALSE(opensPrompt) << "one prompt at a time";
    // Set to pending, the prompt stays up: nobody has answered.
    state.Set(PermissionStatus::RequestPending);
    EXPECT_EQ(first->Status(), PermissionStatus::RequestPending);
    // One answer settles both requests and counts as one refusal; counted once per request, it
    // would have led to DeniedDontAskAgain.
    state.Answer(false);
    EXPECT_EQ(first->Status(), PermissionStatus::Denied);
    EXPECT_EQ(second->Status(), PermissionStatus::Denied);
    // An answer with no prompt up changes nothing.
    state.Answer(true);
    EXPECT_EQ(state.Status(), PermissionStatus::Denied);
}

TEST(HeadlessPermissions, ThePromptIsAnsweredAsTheScriptSaysAndTheDumpListsWhatTheGameAsked)
{
    MemoryPrefs prefs;
    HeadlessPlatform headless(NOW, prefs);
    auto& fake = headless.permissions;
    std::string failure;
    EXPECT_FALSE(fake.RunVerb("allow", {}, failure));
    EXPECT_EQ(failure, "permission allow: no permission prompt is up");

    // By default the player allows, in the next frame.
    const auto allowed = headless.services.permissions.RequestNotificationPermission();
    EXPECT_EQ(allowed->Status(), PermissionStatus::RequestPending);
    headless.RunFrame();
    EXPECT_EQ(allowed->Status(), PermissionStatus::Allowed);
    EXPECT_TRUE(headless.services.permissions.HasUserAuthorizedPermission(POST_NOTIFICATIONS));
    EXPECT_FALSE(headless.services.permissions.HasUserAuthorizedPermission("android.permission.CAMERA"));

    // Waiting, the prompt stays up until the script answers it.
    const std::vector<std::string> denied{"denied"};
    const std::vector<std::string> wait{"wait"};
    // Starts from one earlier refusal, so the deny below is the second and ends in
    // DeniedDontAskAgain rather than Denied.
    ASSERT_TRUE(fake.RunVerb("status", denied, failure));
    ASSERT_TRUE(fake.RunVerb("answer", wait, failure));
    const auto waiting = headless.services.permissions.RequestNotificationPermission();
    // One second is 60 frames; under the default answer the first of them would have settled the
    // request.
    headless.Advance(1);
    EXPECT_EQ(waiting->Status(), PermissionStatus::RequestPending);
    ASSERT_TRUE(fake.RunVerb("deny", {}, failure)) << failure;
    EXPECT_EQ(waiting->Status(), PermissionStatus::DeniedDontAskAgain);

    // A request's line carries its settled status, not the pending one it had when made. Calls are
    // listed in the order made, and verbs leave no line of their own; they show in the status and
    // answer at the top.
    EXPECT_EQ(DumpOf(fake),
              "{\"status\":\"denied-dont-ask-again\",\"answer\":\"wait\"}\n"
              "{\"call\":\"request\",\"prompt\":true,\"status\":\"allowed\"}\n"
              "{\"call\":\"check\",\"permission\":\"android.permission.POST_NOTIFICATIONS\",\"held\":true}\n"
              "{\"call\":\"check\",\"permission\":\"android.permission.CAMERA\",\"held\":false}\n"
              "{\"call\":\"request\",\"prompt\":true,\"status\":\"denied-dont-ask-again\"}\n");
}

TEST(HeadlessJavaBridge, FailsTheNamedCallsUntilHealedAndDumpsTheHandlesStillHeld)
{
    DeploymentSettings deployment;
    deployment.appId = "com.zarnavo.slots";
    headless::HeadlessJavaBridge bridge(deployment);
    std::string failure;
    const std::vector<std::string> names{"startActivity", "currentActivity"};
    // The names cover a method and a static field alike, and stay in force until the ok verb.
    ASSERT_TRUE(bridge.RunVerb("fail", names, failure));
    const auto javaClass = bridge.FindClass("com.example.Player");
    ASSERT_TRUE(javaClass);
    EXPECT_FALSE(bridge.GetStaticObjectField(*javaClass, "currentActivity"));
    const std::vector<JavaBridge::Argument> nothing;
    // A failed call gives no value at all, while the same call after ok gives an empty string:
    // success with nothing to return.
    EXPECT_FALSE(bridge.Call(*javaClass, "startActivity", nothing));
    EXPECT_EQ(bridge.Call(*javaClass, "getPackageName", nothing), "com.zarnavo.slots");
    ASSERT_TRUE(bridge.RunVerb("ok", {}, failure));
    EXPECT_EQ(bridge.Call(*javaClass, "startActivity", nothing), "");
    // No handle 7 was given out; releasing it is recorded as unknown and leaves the held list
    // alone.
    bridge.Release(JavaBridge::Handle{7});

    const std::string dump = DumpOf(bridge);
    EXPECT_NE(dump.find("{\"call\":\"Call\",\"object\":1,\"method\":\"startActivity\",\"args\":[],\"failed\":true}\n"),
              std::string::npos)
        << dump;
    // The class handle is still held, as nothing released it, and the failed field read added
    // none, so 1 stands alone.
    EXPECT_NE(dump.find("{\"call\":\"Release\",\"handle\":7,\"unknown\":true}\n{\"held\":[1]}\n"), std::string::npos)
        << dump;
}
