/*
 * Turns a label's marked-up text into plain text with style spans, measures pieces of it and
 * breaks it into lines. ParseItalics runs first; the spans and the line ranges that the later
 * steps use are byte offsets into the plain text it builds. WrapText tests each candidate line
 * with MeasureRange, which asks the TextMeasure for one width per style stretch. No state is kept
 * between calls.
 */
#include "platform/sdl/text_layout.h"

#include <cmath>

namespace zarnavo::platform::sdl {

namespace {

constexpr std::string_view OPEN_TAG = "<i>";
constexpr std::string_view CLOSE_TAG = "</i>";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Closes the stretch from `begin` to the present end of the plain text. An empty stretch adds
// nothing, and one that goes on in the last span's style lengthens that span: "a<i></i>b" gives a
// single upright span from 0 to 2.
void AddSpan(StyledText& text, std::size_t begin, bool italic)
{
    const std::size_t end = text.plain.size();
    if (end == begin) return;
    if (!text.spans.empty() && text.spans.back().italic == italic && text.spans.back().end == begin) {
        text.spans.back().end = end;
    } else {
        text.spans.push_back({begin, end, italic});
    }
}

}  // namespace

StyledText ParseItalics(std::string_view text)
{
    StyledText styled;
    styled.plain.reserve(text.size());
    int depth = 0;
    std::size_t spanBegin = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::string_view rest = text.substr(i);
        const bool opens = rest.starts_with(OPEN_TAG);
        const bool closes = rest.starts_with(CLOSE_TAG);
        if (opens || closes) {
            AddSpan(styled, spanBegin, depth > 0);
            spanBegin = styled.plain.size();
            // A stray closing tag leaves the count at 0 instead of taking it below, so a later
            // opening tag still starts italics.
            depth = opens ? depth + 1 : (depth > 0 ? depth - 1 : 0);
            i += opens ? OPEN_TAG.size() : CLOSE_TAG.size();
            continue;
        }
        styled.plain.push_back(text[i]);
        ++i;
    }
    AddSpan(styled, spanBegin, depth > 0);
    return styled;
}

int MeasureRange(const StyledText& text, std::size_t begin, std::size_t end, TextMeasure& measure)
{
    int width = 0;
    for (const auto& span : text.spans) {
        // The part of the span that lies inside the range; spans wholly outside give from >= to
        // and add nothing.
        const std::size_t from = span.begin > begin ? span.begin : begin;
        const std::size_t to = span.end < end ? span.end : end;
        if (from < to) width += measure.Width(std::string_view(text.plain).substr(from, to - from), span.italic);
    }
    return width;
}

int BlockHeight(std::size_t lines, int lineSkip, float lineSpacing)
{
    if (lines == 0) return 0;
    const double spacing = lineSpacing > 0.0f ? lineSpacing : 1.0f;
    // The first line takes a full skip whatever the spacing: 3 lines at skip 20 and spacing 1.5
    // give 20 * (1 + 2 * 1.5) = 80.
    return static_cast<int>(std::lround(lineSkip * (1.0 + static_cast<double>(lines - 1) * spacing)));
}

TextLines WrapText(const StyledText& text, int maxWidth, TextMeasure& measure)
{
    TextLines result;
    const std::string& plain = text.plain;
    const std::size_t size = plain.size();
    const auto finish = [&](std::size_t begin, std::size_t end) {
        while (end > begin && IsBlank(plain[end - 1])) --end;
        const int width = MeasureRange(text, begin, end, measure);
        result.lines.push_back({begin, end, width});
        if (width > result.width) result.width = width;
    };

    std::size_t lineBegin = 0;
    std::size_t lineEnd = 0;  // end of the last word placed on the line
    bool lineHasWord = false;
    std::size_t i = 0;
    while (i < size) {
        if (plain[i] == '\n') {
            // A line without a word, blank or empty, is recorded with an empty range, so it still
            // counts towards the height.
            finish(lineBegin, lineHasWord ? lineEnd : lineBegin);
            lineBegin = ++i;
            lineHasWord = false;
            continue;
        }
        if (IsBlank(plain[i])) {
            ++i;
            continue;
        }
        std::size_t wordEnd = i;
        while (wordEnd < size && !IsBlank(plain[wordEnd]) && plain[wordEnd] != '\n') ++wordEnd;
        // Measured from the line's start, not by adding up word widths, so that the blanks between
        // the words count too.
        if (lineHasWord && MeasureRange(text, lineBegin, wordEnd, measure) > maxWidth) {
            finish(lineBegin, lineEnd);
            lineBegin = i;
            lineHasWord = false;
        }
        if (!lineHasWord) {
            lineBegin = i;
            if (MeasureRange(text, i, wordEnd, measure) > maxWidth) result.overflows = true;
        }
        lineHasWord = true;
        lineEnd = wordEnd;
        i = wordEnd;
    }
    // The text after the last newline is a line even when empty: "a\n" gives two lines, an empty
    // text none.
    if (lineHasWord || !result.lines.empty() || size > 0) finish(lineBegin, lineHasWord ? lineEnd : lineBegin);
    return result;
}

}  // namespace zarnavo::platform::sdl
