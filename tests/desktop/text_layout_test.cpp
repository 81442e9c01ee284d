/*
 * Checks italic markup parsing, line wrapping and best-fit sizing without loading a font, by
 * measuring text with plain arithmetic. ParseItalics comes first in each test: its plain text and
 * spans are what WrapText and BestFitSize then work on. Spans and lines hold begin and end offsets
 * into that plain text, so the tests cut the pieces out of it and compare strings instead of
 * offsets.
 */
#include "platform/sdl/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zarnavo::platform::sdl;

// Every byte is `size` pixels wide upright and one more in italics; lines are 2 x size apart.
class FixedMeasure final : public TextMeasure {
public:
    explicit FixedMeasure(int size = 10) : _size(size) {}
    int Width(std::string_view text, bool italic) override
    {
        return static_cast<int>(text.size()) * (_size + (italic ? 1 : 0));
    }
    int LineSkip() override { return 2 * _size; }

private:
    int _size;
};

// The end offset is exclusive, and the offsets mean something only for the text that was wrapped,
// so pass the same StyledText that WrapText was given.
std::vector<std::string> LinesOf(const StyledText& text, const TextLines& lines)
{
    std::vector<std::string> out;
    for (const auto& line : lines.lines) out.push_back(text.plain.substr(line.begin, line.end - line.begin));
    return out;
}

TEST(Italics, MarkupBecomesStyledSpans)
{
    struct Case {
        const char* text;
        const char* plain;
        std::vector<std::pair<std::string, bool>> spans;
    };
    // Nested tags count as one italic run: in the sixth case the inner close does not end it, so
    // "xyz" is a single span. A stray close vanishes, while an unknown tag stays as text.
    const std::vector<Case> cases{
        {"plain", "plain", {{"plain", false}}},
        {"a <i>b</i> c", "a b c", {{"a ", false}, {"b", true}, {" c", false}}},
        {"<i>all</i>", "all", {{"all", true}}},
        {"<i>open to the end", "open to the end", {{"open to the end", true}}},
        {"stray</i> close", "stray close", {{"stray close", false}}},
        {"<i>x<i>y</i>z</i>w", "xyzw", {{"xyz", true}, {"w", false}}},
        {"1 < 2 <b>", "1 < 2 <b>", {{"1 < 2 <b>", false}}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        const StyledText styled = ParseItalics(c.text);
        EXPECT_EQ(styled.plain, c.plain) << c.text;
        std::vector<std::pair<std::string, bool>> spans;
        for (const auto& span : styled.spans)
            spans.emplace_back(styled.plain.substr(span.begin, span.end - span.begin), span.italic);
        EXPECT_EQ(spans, c.spans) << c.text;
    }
}

TEST(Wrapping, BreaksBetweenWordsAndAtNewlines)
{
    // At the default size of 10, "one two" is 7 x 10 = 70 wide and must still fit a width of 70,
    // so the limit is inclusive.
    FixedMeasure measure;
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
        bool overflows;
    };
    const std::vector<Case> cases{
        {"one two three", 200, {"one two three"}, false},
        {"one two three", 70, {"one two", "three"}, false},
        {"one two three", 30, {"one", "two", "three"}, true},  // "three" is 50 wide
        {"a\nb c", 200, {"a", "b c"}, false},
        {"trailing   \n", 200, {"trailing", ""}, false},
        {"   lead", 200, {"lead"}, false},
    };
    for (const auto& c : cases) {
        const StyledText styled = ParseItalics(c.text);
        const TextLines lines = WrapText(styled, c.width, measure);
        EXPECT_EQ(LinesOf(styled, lines), c.lines) << c.text << " in " << c.width;
        EXPECT_EQ(lines.overflows, c.overflows) << c.text;
    }
    // The space before the tag belongs to the upright span, so a line of mixed styles is right
    // only if each part is measured in its own style.
    const StyledText styled = ParseItalics("ab <i>cd</i>");
    const TextLines lines = WrapText(styled, 200, measure);
    ASSERT_EQ(lines.lines.size(), 1u);
    EXPECT_EQ(lines.lines[0].width, 30 + 22);  // "ab " upright, "cd" italic
}

TEST(BestFit, TakesTheLargestSizeThatFitsBothWays)
{
    // Starting at size 0 makes the index equal the size, so the lookup needs no offset; sizes
    // above 60 have no entry.
    std::vector<FixedMeasure> measures;
    for (int size = 0; size <= 60; ++size) measures.emplace_back(size);
    const auto at = [&](int size) -> TextMeasure& { return measures[static_cast<std::size_t>(size)]; };
    // One line is 40 high at size 20 and 90 at size 45, both under 100, so width or the maximum
    // size decides the single-line cases.
    const StyledText styled = ParseItalics("88,888");
    // Six characters in 120 pixels: size 20 fits, 21 does not.
    EXPECT_EQ(BestFitSize(styled, 120, 100, 10, 45, 1.0f, at), 20);
    // Short enough at the largest size.
    EXPECT_EQ(BestFitSize(ParseItalics("8"), 120, 100, 10, 45, 1.0f, at), 45);
    // Never below the minimum, even when nothing fits.
    EXPECT_EQ(BestFitSize(styled, 12, 100, 10, 45, 1.0f, at), 10);
    // Two lines of "ab cd": the height decides (line skip 2 x size, spacing 1.5: 2s + 3s = 5s <= 50).
    EXPECT_EQ(BestFitSize(ParseItalics("ab\ncd"), 1000, 50, 1, 45, 1.5f, at), 10);
}

}  // namespace
