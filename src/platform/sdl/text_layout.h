#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zarnavo::platform::sdl {

// A label's text without its markup, with the stretches that `<i>` ... `</i>` sets in italics.
struct StyledText {
    struct Span {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool italic = false;
    };

    std::string plain;
    std::vector<Span> spans;  // consecutive, covering `plain`; empty for an empty text
};

// Strips the italics markup off a label's text. Tags nest by count; a closing tag without an open
// one is dropped, as is every tag's own text.
StyledText ParseItalics(std::string_view text);

// Measures text in one font at one pixel size; the layout asks it for every piece it places.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    // The advance width in pixels of a piece of text (UTF-8) set upright or in italics.
    virtual int Width(std::string_view text, bool italic) = 0;
    // The distance in pixels from one baseline to the next at line spacing 1.
    virtual int LineSkip() = 0;
};

// Lines of a text wrapped at word boundaries to a width.
struct TextLines {
    struct Line {
        std::size_t begin = 0;  // byte range of the plain text, trailing blanks left out
        std::size_t end = 0;
        int width = 0;
    };

    std::vector<Line> lines;
    int width = 0;           // the widest line
    bool overflows = false;  // a single word is wider than the box
};

// Breaks the text into lines no wider than `maxWidth` where it can: at newlines, and between words
// where the next word would overflow. A word wider than the box stands alone on its line.
TextLines WrapText(const StyledText& text, int maxWidth, TextMeasure& measure);

// The width in pixels of a byte range of the text, piece by piece in its styles.
int MeasureRange(const StyledText& text, std::size_t begin, std::size_t end, TextMeasure& measure);

// The height in pixels of `lines` lines at a line skip and a spacing factor.
int BlockHeight(std::size_t lines, int lineSkip, float lineSpacing);

// Picks the font size for a label: its size without best fit; with best fit the largest size from
// `maxSize` down to `minSize` at which the wrapped text fits the box in both directions, else
// `minSize`. `measureAt` gives the measure for a size.
template <class MeasureAt>
int BestFitSize(const StyledText& text, int boxWidth, int boxHeight, int minSize, int maxSize, float lineSpacing,
                MeasureAt&& measureAt)
{
    if (minSize > maxSize) minSize = maxSize;
    const auto fits = [&](int size) {
        TextMeasure& measure = measureAt(size);
        const TextLines lines = WrapText(text, boxWidth, measure);
        return !lines.overflows && lines.width <= boxWidth &&
               BlockHeight(lines.lines.size(), measure.LineSkip(), lineSpacing) <= boxHeight;
    };
    // Fitting is monotonic in the size apart from rounding at the edges: search the largest fit.
    int low = minSize;
    int high = maxSize;
    if (fits(high)) return high;
    while (low < high) {
        const int mid = low + (high - low + 1) / 2;
        if (mid == maxSize || !fits(mid)) {
            high = mid - 1;
        } else {
            low = mid;
        }
    }
    return low;
}

}  // namespace zarnavo::platform::sdl
