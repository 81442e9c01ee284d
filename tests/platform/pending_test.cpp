/*
 * Checks how answers, events and pause changes reach game code: they are posted to the runtime and
 * delivered in a later frame, on the thread that runs the frames, not inside the call that gave
 * them. A test hangs continuations, subscribers or a coroutine on a node, resolves or raises, then
 * steps the runtime with RunFrames and looks at what ran. Log stores the frame index beside each
 * line, so order and timing can both be checked. Work attached to a node ends with that node,
 * which several tests show by destroying it before the delivery.
 */
#include "platform/pending.h"
#include "platform/event.h"
#include "platform/node.h"
#include "platform/runtime.h"
#include "runtime_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using zarnavo::platform::Behaviour;
using zarnavo::platform::CompletionQueue;
using zarnavo::platform::Event;
using zarnavo::platform::Node;
using zarnavo::platform::Pending;
using zarnavo::platform::Resolver;
using zarnavo::platform::Runtime;
using zarnavo::platform::Sequence;
using zarnavo::platform::testing::Probe;
using zarnavo::platform::testing::RunFrames;

namespace {

// A service that answers at once, inside the call, as a careless fake would: the answer must still
// reach the game only in a later frame.
class EagerService {
public:
    explicit EagerService(Runtime& runtime) : _queue(runtime.Completions().GetPoster()) {}

    // Resolves before the caller holds the Pending, so a Then chained to the call is attached
    // after the answer was given. It still gets the answer, because delivery waits for the queue's
    // turn in a later frame.
    Pending<std::string> Ask(const std::string& question)
    {
        auto [pending, resolver] = Resolver<std::string>::Make(_queue);
        resolver.Resolve("answer to " + question);
        return pending;
    }

private:
    CompletionQueue::Poster _queue;
};

// Entry i of lines was added in the frame at entry i of frames, so both vectors grow only through
// Add. The runtime is held as a plain pointer and must outlive the calls to Add.
struct Log {
    explicit Log(const Runtime* owner) : runtime(owner) {}

    const Runtime* runtime;
    std::vector<std::string> lines;
    std::vector<std::uint64_t> frames;

    void Add(const std::string& line)
    {
        lines.push_back(line);
        frames.push_back(runtime->FrameIndex());
    }
};

// Both Pendings are taken by value, so they live in the coroutine's own frame while it is
// suspended, after the caller's arguments are gone. The log is a raw pointer and must outlive the
// sequence.
Sequence AwaitBoth(Pending<int> first, Pending<std::string> second, Log* log)
{
    const int number = co_await first;
    log->Add("first " + std::to_string(number));
    const std::string text = co_await second;
    log->Add("second " + text);
}

}  // namespace

TEST(Pending, AnswersArriveInTheNextFramesCompletionsPhaseInTheOrderTheyWereResolved)
{
    Runtime runtime;
    Log log(&runtime);
    Node& owner = runtime.Root().CreateChild("owner");
    Probe& probe = owner.AddBehaviour<Probe>();
    probe.onUpdate = [&](Probe&) { log.Add("update"); };
    std::vector<Resolver<int>> resolvers;
    for (int i = 0; i < 3; ++i) {
        auto [pending, resolver] = Resolver<int>::Make(runtime.Completions().GetPoster());
        pending.Then(owner, [&log, i](const int& value) { log.Add(std::to_string(i) + "=" + std::to_string(value)); });
        resolvers.push_back(resolver);
    }
    RunFrames(runtime, 1);
    resolvers[1].Resolve(10);
    resolvers[0].Resolve(0);
    resolvers[2].Resolve(20);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"update"})) << "nothing runs inside Resolve";
    RunFrames(runtime, 1);
    // Delivered before the frame's updates, in the order of the Resolve calls.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"update", "1=10", "0=0", "2=20", "update"}));
    // Entry 0 is the update of frame 1; entry 1 is the first answer, resolved after frame 1 and so
    // delivered in frame 2.
    EXPECT_EQ(log.frames[1], 2u);
}

TEST(Pending, AnAnswerGivenInsideTheAskingCallStillWaitsForTheNextFrame)
{
    Runtime runtime;
    Log log(&runtime);
    EagerService service(runtime);
    Node& owner = runtime.Root().CreateChild("owner");
    Probe& probe = owner.AddBehaviour<Probe>();
    probe.onUpdate = [&](Probe& self) {
        // The question is asked during the update of frame 2, so the answer exists before that
        // frame ends, yet nothing may be logged until frame 3.
        if (self.updates == 2) {
            service.Ask("update").Then(owner, [&log](const std::string& answer) { log.Add(answer); });
        }
    };
    RunFrames(runtime, 2);
    EXPECT_TRUE(log.lines.empty());
    RunFrames(runtime, 1);
    ASSERT_EQ(log.lines, (std::vector<std::string>{"answer to update"}));
    EXPECT_EQ(log.frames[0], 3u);

    // A continuation given after the answer arrived also runs in a later frame, not inside Then.
    const Pending<std::string> early = service.Ask("early");
    RunFrames(runtime, 1);
    ASSERT_TRUE(early.IsDone());
    early.Then(owner, [&log](const std::string& answer) { log.Add("late " + answer); });
    EXPECT_EQ(log.lines.size(), 1u);
    RunFrames(runtime, 1);
    EXPECT_EQ(log.lines.back(), "late answer to early");
    EXPECT_EQ(log.frames.back(), 5u);
}

TEST(Pending, AContinuationOfADestroyedNodeIsDroppedUnrun)
{
    Runtime runtime;
    Log log(&runtime);
    Node& popup = runtime.Root().CreateChild("popup");
    Node& keeper = runtime.Root().CreateChild("keeper");
    auto [pending, resolver] = Resolver<int>::Make(runtime.Completions().GetPoster());
    // The popup's continuation would touch the popup's state; it must not run once the popup is gone.
    auto state = std::make_shared<int>(0);
    pending.Then(popup, [state, &log](const int& value) {
        *state = value;
        log.Add("popup");
    });
    pending.Then(keeper, [&log](const int&) { log.Add("keeper"); });
    // Destroy takes effect within the next frame, so a frame is run before the answer is given,
    // and the popup is gone when its continuation would be due.
    popup.Destroy();
    RunFrames(runtime, 1);
    resolver.Resolve(7);
    RunFrames(runtime, 1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"keeper"}));
    EXPECT_EQ(*state, 0);
    EXPECT_TRUE(pending.IsDone());
    EXPECT_EQ(pending.Value(), 7);
}

TEST(Pending, OnlyTheFirstResolveCounts)
{
    Runtime runtime;
    Node& owner = runtime.Root().CreateChild("owner");
    auto [pending, resolver] = Resolver<int>::Make(runtime.Completions().GetPoster());
    std::vector<int> seen;
    pending.Then(owner, [&seen](const int& value) { seen.push_back(value); });
    EXPECT_FALSE(resolver.IsResolved());
    // Resolve returns whether its value was taken. IsResolved turns true at once, while IsDone on
    // the Pending waits for the delivery in a frame.
    EXPECT_TRUE(resolver.Resolve(1));
    EXPECT_FALSE(resolver.Resolve(2));
    EXPECT_TRUE(resolver.IsResolved());
    RunFrames(runtime, 2);
    EXPECT_EQ(seen, (std::vector<int>{1}));
    EXPECT_EQ(pending.Value(), 1);
}

TEST(Pending, ServiceThreadsResolveAndTheMainThreadHearsEachAnswerOnce)
{
    constexpr int THREADS = 4;
    constexpr int PER_THREAD = 250;
    Runtime runtime;
    Node& owner = runtime.Root().CreateChild("owner");
    std::vector<Resolver<int>> resolvers;
    // One slot per resolver, added to rather than set: a slot ends at 1 only if its continuation
    // ran once with the first value. A repeat would give 2, and the refused 100 would give at
    // least 100.
    std::vector<int> heard(THREADS * PER_THREAD, 0);
    const std::thread::id mainThread = std::this_thread::get_id();
    bool isAlwaysMainThread = true;
    for (int i = 0; i < THREADS * PER_THREAD; ++i) {
        auto [pending, resolver] = Resolver<int>::Make(runtime.Completions().GetPoster());
        pending.Then(owner, [&, i](const int& value) {
            // No lock is needed here: the continuations run on the thread that calls RunFrames,
            // and the service threads touch only the resolvers.
            heard[static_cast<std::size_t>(i)] += value;
            isAlwaysMainThread = isAlwaysMainThread && std::this_thread::get_id() == mainThread;
        });
        resolvers.push_back(resolver);
    }
    std::atomic<bool> isDone{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&resolvers, t] {
            for (int i = t * PER_THREAD; i < (t + 1) * PER_THREAD; ++i) {
                resolvers[static_cast<std::size_t>(i)].Resolve(1);
                resolvers[static_cast<std::size_t>(i)].Resolve(100);  // ignored
            }
        });
    }
    // The frames run while the threads resolve.
    std::thread joiner([&] {
        for (auto& thread : threads) thread.join();
        // Set after all the joins, so once the loop below sees it, all Resolve calls have
        // returned.
        isDone = true;
    });
    while (!isDone) RunFrames(runtime, 1);
    joiner.join();
    // Answers posted after the loop's last frame took its completions are still waiting; this
    // frame delivers them.
    RunFrames(runtime, 1);
    EXPECT_TRUE(isAlwaysMainThread);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 1), THREADS * PER_THREAD);
}

TEST(Pending, ASequenceAwaitsTwoAnswersAndResumesInTheFramesThatDeliverThem)
{
    Runtime runtime;
    Log log(&runtime);
    Node& owner = runtime.Root().CreateChild("owner");
    auto [number, numberResolver] = Resolver<int>::Make(runtime.Completions().GetPoster());
    auto [text, textResolver] = Resolver<std::string>::Make(runtime.Completions().GetPoster());
    owner.StartSequence(AwaitBoth(number, text, &log));
    // The second answer comes first; the sequence still takes them in its own order.
    textResolver.Resolve("two");
    RunFrames(runtime, 3);
    EXPECT_TRUE(log.lines.empty());
    numberResolver.Resolve(1);
    RunFrames(runtime, 1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"first 1", "second two"}));
    // The number is resolved after frame 3 and arrives in frame 4. The text is already there by
    // then, so the second co_await goes on in the same frame and both lines carry 4.
    EXPECT_EQ(log.frames, (std::vector<std::uint64_t>{4, 4}));
    EXPECT_EQ(owner.SequenceCount(), 0u);
}

TEST(Pending, ASequenceOnADestroyedNodeNeverResumes)
{
    Runtime runtime;
    Log log(&runtime);
    Node& owner = runtime.Root().CreateChild("owner");
    auto [number, numberResolver] = Resolver<int>::Make(runtime.Completions().GetPoster());
    auto [text, textResolver] = Resolver<std::string>::Make(runtime.Completions().GetPoster());
    owner.StartSequence(AwaitBoth(number, text, &log));
    owner.Destroy();
    RunFrames(runtime, 1);
    numberResolver.Resolve(1);
    textResolver.Resolve("two");
    RunFrames(runtime, 2);
    EXPECT_TRUE(log.lines.empty());
}

TEST(Pending, AnAnswerAfterTheRuntimeIsGoneIsDropped)
{
    Resolver<int> resolver;
    Pending<int> pending;
    {
        Runtime runtime;
        std::tie(pending, resolver) = Resolver<int>::Make(runtime.Completions().GetPoster());
    }
    // The first Resolve is accepted even with the runtime gone, but no frame will deliver it, so
    // the Pending never becomes done. Default-made ones are bound to no question: such a Pending
    // is not done and such a Resolver refuses.
    EXPECT_TRUE(resolver.Resolve(3));
    EXPECT_FALSE(pending.IsDone());
    EXPECT_FALSE(Pending<int>().IsDone());
    EXPECT_FALSE(Resolver<int>().Resolve(1));
}

TEST(Event, EveryLiveSubscriberHearsEachRaiseInTheNextFrameInOrder)
{
    Runtime runtime;
    Log log(&runtime);
    Node& banner = runtime.Root().CreateChild("banner");
    Node& popup = runtime.Root().CreateChild("popup");
    Event<int, std::string> loaded(runtime.Completions().GetPoster());
    loaded.Subscribe(banner, [&log](const int& height, const std::string& unit) {
        log.Add("banner " + std::to_string(height) + " " + unit);
    });
    loaded.Subscribe(popup,
                     [&log](const int& height, const std::string&) { log.Add("popup " + std::to_string(height)); });
    std::thread sdk([&loaded] {
        loaded.Raise(50, "first");
        loaded.Raise(90, "second");
    });
    sdk.join();
    // The popup is destroyed after both raises were posted but before a frame delivers them, so
    // liveness has to be checked at delivery, not when Raise is called.
    popup.DestroyNow();
    EXPECT_TRUE(log.lines.empty());
    RunFrames(runtime, 1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"banner 50 first", "banner 90 second"}));
    loaded.Clear();
    loaded.Raise(1, "unheard");
    RunFrames(runtime, 1);
    EXPECT_EQ(log.lines.size(), 2u);
    Event<>().Raise();  // an event no service made is silent
}

namespace {

class PauseListener final : public Behaviour {
public:
    explicit PauseListener(std::vector<std::string>* log) : _log(log) {}

protected:
    void OnApplicationPause(bool paused) override
    {
        _log->push_back(GetNode().Name() + (paused ? " paused" : " resumed"));
        if (onPause) onPause();
    }

public:
    std::function<void()> onPause;

private:
    std::vector<std::string>* _log;
};

}  // namespace

TEST(ApplicationPause, EveryBehaviourHearsEachChangeOnceInTheNextFrame)
{
    Runtime runtime;
    std::vector<std::string> log;
    Node& first = runtime.Root().CreateChild("first");
    first.AddBehaviour<PauseListener>(&log);
    Node& hidden = runtime.Root().CreateChild("hidden");
    hidden.CreateChild("inner").AddBehaviour<PauseListener>(&log);
    hidden.SetActive(false);
    Node& doomed = runtime.Root().CreateChild("doomed");
    doomed.AddBehaviour<PauseListener>(&log);
    // The first listener destroys a later one: that one is not called. The first
    // hears the resume too, when that node is already gone.
    first.GetBehaviour<PauseListener>()->onPause = [handle = doomed.Handle()] {
        // A handle is captured rather than a reference because this runs again on the resume: by
        // then the node is gone and Get gives null.
        if (Node* node = handle.Get()) node->DestroyNow();
    };
    RunFrames(runtime, 1);

    runtime.SetApplicationPaused(true);
    // Repeating the same state is no change, so each listener still logs one pause.
    runtime.SetApplicationPaused(true);
    EXPECT_TRUE(log.empty());
    RunFrames(runtime, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"first paused", "inner paused"}));
    EXPECT_TRUE(runtime.IsApplicationPaused());
    runtime.SetApplicationPaused(false);
    RunFrames(runtime, 1);
    EXPECT_EQ(log.back(), "inner resumed");
    // Two pauses and two resumes. The inner listener sits under an inactive node and is called all
    // the same.
    EXPECT_EQ(log.size(), 4u);
}
