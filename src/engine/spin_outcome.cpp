/*
 * Gathers winning machines that show the same payline. DecideOutcome supplies one group per
 * winner; each is folded into the first earlier group with an equal line, which keeps machines in
 * ascending order, and groups still of one are dropped.
 */
#include "engine/spin_outcome.h"

namespace zarnavo::engine {

namespace {

// Two machines are identical when their payline symbols are equal reel by reel.
bool SameLine(const SlotState& s, int a, int b)
{
    for (int k = 0; k < REEL_COUNT; ++k) {
        const int row = PAYLINE[0][k];
        if (s._reelItem[a][k][row] != s._reelItem[b][k][row]) return false;
    }
    return true;
}

}  // namespace

void Identicals::Remove(int index)
{
    for (int i = index; i + 1 < count; ++i) groups[i] = groups[i + 1];
    --count;
}

void GroupIdenticalLines(SlotState& s)
{
    Identicals& list = s._identicals;
    int i = 1;
    while (i < list.count) {
        auto& group = list.groups[i];
        bool merged = false;
        for (int j = 0; j < i; ++j) {
            auto& target = list.groups[j];
            if (!SameLine(s, group.machines[0], target.machines[0])) continue;
            for (int n = 0; n < group.size; ++n) {
                target.machines[target.size++] = group.machines[n];
            }
            list.Remove(i);
            merged = true;
            break;
        }
        // After a merge, Remove has moved the next group into place i, so advancing would skip it.
        if (!merged) ++i;
    }
    for (int g = 0; g < list.count;) {
        if (list.groups[g].size < 2)
            list.Remove(g);
        else
            ++g;
    }
}

}  // namespace zarnavo::engine
