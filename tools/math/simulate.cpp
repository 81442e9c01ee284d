#include "math/simulate.h"

#include "engine/spin_outcome.h"
#include "math/spin_kernel.h"
#include "platform/random.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace zarnavo::math {

namespace {

// Where a block begins: the player's credits and the lucky streak running into it.
struct BlockStart {
    std::int64_t credit = 0;
    int luckyTimer = 0;
    int streakLength = 0;  // the drawn length of that streak, 0 when none runs
};

// What one block played, and how it left the player.
struct BlockTally {
    SimulationReport counts;  // the counters only
    BlockStart end;
    std::int64_t lowestCredit = std::numeric_limits<std::int64_t>::max();  // the least credit after a charge
};

// A block played ahead of the blocks before it assumes a player this rich with no streak running:
// nothing in the block can bring the credits near any threshold of the luck control.
constexpr std::int64_t AHEAD_CREDIT = std::int64_t{1} << 60;
// From this many credits after the charge up, the luck control reads the credits the same way (the
// rare streak row of the rich), and every spin is paid for.
constexpr std::int64_t RICH_CREDIT = 10000;

// Plays `spins` spins from `start`, the first of them spin number `firstSpin` of the run.
[[gnu::flatten]] BlockTally PlayBlock(const SimulationOptions& o, std::uint64_t firstSpin, std::uint64_t spins,
                                      const BlockStart& start, const platform::Xoshiro256& stream)
{
    platform::Xoshiro256 rng = stream;  // a local copy, which the compiler keeps in registers
    BlockTally tally;
    SimulationReport& r = tally.counts;
    LuckState luck;
    luck._credit = start.credit;
    luck._bet = o.bet;
    luck._luckyTimer = start.luckyTimer;
    int streakLength = start.streakLength;
    std::int64_t lowest = tally.lowestCredit;

    const std::int64_t cost = std::int64_t{engine::MACHINE} * o.bet;
    std::uint64_t finished = static_cast<std::uint64_t>(o.spinCount) + firstSpin;
    constexpr auto MAX_SPIN_COUNT = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    SpinOutcome out;
    for (std::uint64_t spin = 0; spin < spins; ++spin) {
        if (!engine::CanAffordSpin(luck._credit, luck._bet)) {
            r.outOfCredit = true;
            break;
        }
        luck._credit -= cost;
        lowest = std::min(lowest, luck._credit);
        luck._spinCount = static_cast<int>(finished < MAX_SPIN_COUNT ? finished : MAX_SPIN_COUNT);
        const bool inStreak = luck._luckyTimer > 0;
        DecideSpin(luck, rng, out);
        luck._credit += out.win;
        ++finished;
        ++r.played;

        const auto lucky = static_cast<std::size_t>(out.chance == engine::LUCKY_CHANCE);
        const auto win = static_cast<std::uint64_t>(out.win);
        ++r.spinsAt[lucky];
        r.chargedAt[lucky] += static_cast<std::uint64_t>(cost);
        r.wonAt[lucky] += win;
        r.winningSpins += win > 0 ? 1 : 0;
        r.winningMachines += static_cast<std::uint64_t>(out.winningMachines);
        if (out.winningMachines >= 2) {
            for (int size = 2; size <= engine::MACHINE; ++size) {
                r.groups[static_cast<std::size_t>(size)] +=
                    static_cast<std::uint64_t>(out.groups[static_cast<std::size_t>(size)]);
            }
        }

        if (lucky != 0 && !inStreak) streakLength = luck._luckyTimer + 1;
        if (lucky != 0 && luck._luckyTimer == 0) {
            ++r.streaks[static_cast<std::size_t>(streakLength)];
            streakLength = 0;
        }
    }
    tally.end = {luck._credit, luck._luckyTimer, luck._luckyTimer > 0 ? streakLength : 0};
    tally.lowestCredit = lowest;
    return tally;
}

void Add(SimulationReport& report, const SimulationReport& block)
{
    report.played += block.played;
    report.outOfCredit = report.outOfCredit || block.outOfCredit;
    report.winningSpins += block.winningSpins;
    report.winningMachines += block.winningMachines;
    for (std::size_t i = 0; i < 2; ++i) {
        report.spinsAt[i] += block.spinsAt[i];
        report.chargedAt[i] += block.chargedAt[i];
        report.wonAt[i] += block.wonAt[i];
    }
    for (std::size_t i = 0; i < report.streaks.size(); ++i) report.streaks[i] += block.streaks[i];
    for (std::size_t i = 0; i < report.groups.size(); ++i) report.groups[i] += block.groups[i];
}

// Whether a block played ahead from AHEAD_CREDIT decided every spin as it would from `start`: no
// streak runs into it and the credits stay rich all through.
bool PlayedAheadHolds(const BlockStart& start, const BlockTally& ahead)
{
    return start.luckyTimer == 0 && start.credit - AHEAD_CREDIT + ahead.lowestCredit >= RICH_CREDIT;
}

// The blocks of a run, played on several threads. Workers take the blocks in order, each on its own
// stream; a block whose start is already known is played from it, any other ahead of time from a
// rich player without a streak. The calling thread takes the results in order: a block played ahead
// stands when its real start would have decided the same (PlayedAheadHolds) and is played again
// from the real start otherwise. The result is the one-thread result whatever the timing.
class ParallelRun {
public:
    ParallelRun(const SimulationOptions& options, std::uint64_t blocks, int threads)
        : _options(options),
          _blocks(blocks),
          _window(static_cast<std::uint64_t>(4 * threads)),
          _slots(static_cast<std::size_t>(_window)),
          _nextStream(options.seed)
    {
        _known = {options.credit, 0, 0};
        for (int i = 0; i < threads; ++i) _workers.emplace_back([this] { Work(); });
    }

    ~ParallelRun()
    {
        {
            const std::lock_guard lock(_mutex);
            _stop = true;
        }
        _claimable.notify_all();
        for (auto& worker : _workers) worker.join();
    }

    ParallelRun(const ParallelRun&) = delete;
    ParallelRun& operator=(const ParallelRun&) = delete;

    // Takes the blocks in order into `report`; returns the state after the last block played.
    BlockStart Collect(SimulationReport& report)
    {
        BlockStart state{_options.credit, 0, 0};
        for (std::uint64_t b = 0; b < _blocks; ++b) {
            Slot slot;
            {
                std::unique_lock lock(_mutex);
                Slot& ready = _slots[static_cast<std::size_t>(b % _window)];
                _done.wait(lock, [&] { return ready.ready; });
                slot = ready;
                ready.ready = false;
            }
            BlockTally& tally = slot.tally;
            if (!slot.fromKnownStart) {
                if (PlayedAheadHolds(state, tally)) {
                    tally.end.credit += state.credit - AHEAD_CREDIT;
                } else {
                    tally = PlayBlock(_options, b * _options.blockSpins, SpinsOf(b), state, slot.stream);
                }
            }
            Add(report, tally.counts);
            state = tally.end;
            const bool over = tally.counts.outOfCredit;
            {
                const std::lock_guard lock(_mutex);
                _collected = b + 1;
                _known = state;
                if (over) _stop = true;
            }
            _claimable.notify_all();
            if (over) break;
        }
        return state;
    }

private:
    struct Slot {
        bool ready = false;
        bool fromKnownStart = false;
        platform::Xoshiro256 stream;
        BlockTally tally;
    };

    std::uint64_t SpinsOf(std::uint64_t block) const
    {
        return std::min(_options.blockSpins, _options.spins - block * _options.blockSpins);
    }

    void Work()
    {
        for (;;) {
            std::uint64_t b = 0;
            Slot slot;
            BlockStart start;
            {
                std::unique_lock lock(_mutex);
                _claimable.wait(lock, [&] { return _stop || _claimed == _blocks || _claimed < _collected + _window; });
                if (_stop || _claimed == _blocks) return;
                b = _claimed++;
                slot.stream = _nextStream;
                _nextStream.Jump();
                slot.fromKnownStart = b == _collected;
                start = slot.fromKnownStart ? _known : BlockStart{AHEAD_CREDIT, 0, 0};
            }
            slot.tally = PlayBlock(_options, b * _options.blockSpins, SpinsOf(b), start, slot.stream);
            slot.ready = true;
            {
                const std::lock_guard lock(_mutex);
                _slots[static_cast<std::size_t>(b % _window)] = slot;
            }
            _done.notify_one();
        }
    }

    const SimulationOptions& _options;
    const std::uint64_t _blocks;
    const std::uint64_t _window;  // blocks that may be played ahead of the ones collected

    std::mutex _mutex;
    std::condition_variable _claimable;
    std::condition_variable _done;
    std::vector<Slot> _slots;
    platform::Xoshiro256 _nextStream;  // the stream of block _claimed
    std::uint64_t _claimed = 0;
    std::uint64_t _collected = 0;
    BlockStart _known;  // the state after the blocks collected
    bool _stop = false;
    std::vector<std::thread> _workers;
};

}  // namespace

int ThreadCount(int threads)
{
    if (threads > 0) return threads;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

SimulationReport Simulate(const SimulationOptions& asked)
{
    SimulationOptions options = asked;
    options.blockSpins = std::max<std::uint64_t>(options.blockSpins, 1);
    SimulationReport report;
    report.options = asked;
    const std::uint64_t blocks = (options.spins + options.blockSpins - 1) / options.blockSpins;
    const int threads =
        static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(ThreadCount(options.threads)), blocks));

    BlockStart end{options.credit, 0, 0};
    if (threads <= 1) {
        platform::Xoshiro256 stream(options.seed);
        for (std::uint64_t b = 0; b < blocks && !report.outOfCredit; ++b) {
            const BlockTally tally =
                PlayBlock(options, b * options.blockSpins,
                          std::min(options.blockSpins, options.spins - b * options.blockSpins), end, stream);
            Add(report, tally.counts);
            end = tally.end;
            stream.Jump();
        }
    } else {
        ParallelRun run(options, blocks, threads);
        end = run.Collect(report);
    }

    if (end.luckyTimer > 0) {
        report.openStreakLength = end.streakLength;
        report.openStreakPlayed = end.streakLength - end.luckyTimer;
    }
    report.finalCredit = end.credit;
    report.charged = report.chargedAt[0] + report.chargedAt[1];
    report.won = report.wonAt[0] + report.wonAt[1];
    return report;
}

}  // namespace zarnavo::math
