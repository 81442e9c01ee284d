#pragma once

#include "platform/random.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace zarnavo::testing {

// A random source that hands out scripted values and checks that each draw asks for the expected
// range; running out of script, or a draw of another range, fails the test. Draws of a range given
// a standing answer (Always) take no part in the script: tests of one concern let the draws of
// another pass.
class ScriptedRandom final : public platform::Random {
public:
    struct Draw {
        int a;
        int b;
        int value;
    };

    void Expect(int a, int b, int value) { _script.push_back({a, b, value}); }
    void Always(int a, int b, int value) { _standing.push_back({a, b, value}); }
    bool Done() const { return _script.empty(); }
    std::size_t Left() const { return _script.size(); }

    int Range(int a, int b) override
    {
        for (const Draw& standing : _standing) {
            if (standing.a == a && standing.b == b) return standing.value;
        }
        if (_script.empty()) {
            ADD_FAILURE() << "unexpected draw of [" << a << ", " << b << ")";
            return a;
        }
        const Draw draw = _script.front();
        _script.pop_front();
        EXPECT_EQ(a, draw.a) << "draw range start";
        EXPECT_EQ(b, draw.b) << "draw range end";
        return draw.value;
    }

private:
    std::deque<Draw> _script;
    std::vector<Draw> _standing;
};

}  // namespace zarnavo::testing
