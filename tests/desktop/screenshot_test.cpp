#include "desktop_fixture.h"
#include "platform/sdl/png_surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// The real program, run the way the README's commands run it.
namespace {

using zarnavo::desktop_test::PixelAt;
using zarnavo::desktop_test::Rgba;
using zarnavo::desktop_test::TempDir;

// A node of a `dump tree` line, with its rectangle in the root's frame.
struct DumpedNode {
    std::string name;
    std::string text;
    double x = 0.0;  // centre
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

std::optional<std::string> Field(const std::string& line, const std::string& key)
{
    const std::string tag = "\"" + key + "\":";
    const std::size_t at = line.find(tag);
    if (at == std::string::npos) return std::nullopt;
    std::size_t begin = at + tag.size();
    if (line[begin] == '"') {
        const std::size_t end = line.find('"', begin + 1);
        return line.substr(begin + 1, end - begin - 1);
    }
    const std::size_t end = line.find_first_of(",}", begin);
    return line.substr(begin, end - begin);
}

// Reads the tree dump; world sizes multiply the scales down from the root.
std::vector<DumpedNode> ReadTree(const std::string& dump)
{
    std::vector<DumpedNode> nodes;
    std::vector<double> scales;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        const auto depth = Field(line, "depth");
        if (!depth || line.find("\"world_x\"") == std::string::npos) continue;
        const auto level = static_cast<std::size_t>(std::stoi(*depth));
        scales.resize(level + 1);
        scales[level] = std::stod(*Field(line, "scale")) * (level > 0 ? scales[level - 1] : 1.0);
        DumpedNode node;
        node.name = *Field(line, "name");
        node.text = Field(line, "text").value_or("");
        node.x = std::stod(*Field(line, "world_x"));
        node.y = std::stod(*Field(line, "world_y"));
        node.width = std::stod(*Field(line, "w")) * scales[level];
        node.height = std::stod(*Field(line, "h")) * scales[level];
        nodes.push_back(node);
    }
    return nodes;
}

std::vector<DumpedNode> Named(const std::vector<DumpedNode>& nodes, const std::string& name)
{
    std::vector<DumpedNode> found;
    for (const auto& node : nodes) {
        if (node.name == name) found.push_back(node);
    }
    return found;
}

std::string ReadText(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program with arguments (each quoted) under an environment prefix such as "env -u DISPLAY".
ProgramRun RunProgram(const TempDir& dir, const std::string& environment, const std::vector<std::string>& args)
{
    std::string command = environment + " '" + std::string(ZARNAVO_PROGRAM) + "'";
    for (const auto& arg : args) command += " '" + arg + "'";
    command += " >'" + (dir.Path() / "out.txt").string() + "' 2>'" + (dir.Path() / "err.txt").string() + "'";
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadText(dir.Path() / "out.txt");
    run.err = ReadText(dir.Path() / "err.txt");
    return run;
}

// A screenshot with the tree that produced it: design units map to pixels through the background
// node, which covers the whole screen.
class Shot {
public:
    Shot(SDL_Surface* picture, std::vector<DumpedNode> tree) : _picture(picture), _tree(std::move(tree))
    {
        const auto bg = Named(_tree, "BG");
        _scale = !bg.empty() && bg[0].width > 0.0 ? _picture->w / bg[0].width : 1.0;
    }
    ~Shot() { SDL_FreeSurface(_picture); }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;

    SDL_Surface* Picture() const { return _picture; }
    const std::vector<DumpedNode>& Tree() const { return _tree; }

    // Counts the pixels of a node's rectangle that pass a test.
    template <class Test>
    int Count(const DumpedNode& node, Test test, int* total = nullptr) const
    {
        int count = 0;
        int all = 0;
        const auto [x0, y0, x1, y1] = PixelRect(node);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                ++all;
                count += test(PixelAt(_picture, x, y)) ? 1 : 0;
            }
        }
        if (total != nullptr) *total = all;
        return count;
    }

    // The largest share of a node's rectangle's pixel rows that passes a test, row by row.
    template <class Test>
    double BestRowShare(const DumpedNode& node, Test test) const
    {
        const auto [x0, y0, x1, y1] = PixelRect(node);
        double best = 0.0;
        for (int y = y0; y < y1 && x1 > x0; ++y) {
            int count = 0;
            for (int x = x0; x < x1; ++x) count += test(PixelAt(_picture, x, y)) ? 1 : 0;
            best = std::max(best, static_cast<double>(count) / (x1 - x0));
        }
        return best;
    }

    Rgba PixelOfDesign(double x, double y) const
    {
        return PixelAt(_picture, static_cast<int>(_picture->w / 2.0 + x * _scale),
                       static_cast<int>(_picture->h / 2.0 - y * _scale));
    }

private:
    std::array<int, 4> PixelRect(const DumpedNode& node) const
    {
        const auto clampX = [&](double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, _picture->w); };
        const auto clampY = [&](double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, _picture->h); };
        const double cx = _picture->w / 2.0 + node.x * _scale;
        const double cy = _picture->h / 2.0 - node.y * _scale;
        return {clampX(cx - node.width * _scale / 2), clampY(cy - node.height * _scale / 2),
                clampX(cx + node.width * _scale / 2), clampY(cy + node.height * _scale / 2)};
    }

    SDL_Surface* _picture;
    std::vector<DumpedNode> _tree;
    double _scale = 1.0;
};

bool IsLitRed(Rgba c)
{
    return c.r > 200 && c.g < 90 && c.b < 90;
}
bool IsReddish(Rgba c)
{
    return c.r > 180 && c.r > c.g + 100 && c.r > c.b + 100;
}

// The first start on the desktop puts up the stand-in's notification permission prompt; the player
// allows, and the machine screen is theirs.
const std::string FIRST_START = "start\ntap StandIn/Permission/Allow\n";

// Takes a screenshot after a script whose last line dumps the tree.
std::unique_ptr<Shot> TakeShot(const TempDir& dir, const std::string& script, std::vector<std::string> extra = {})
{
    std::ofstream(dir.Path() / "play.txt") << script << "dump tree\n";
    std::vector<std::string> args{"--screenshot", (dir.Path() / "shot.png").string(), "--script",
                                  (dir.Path() / "play.txt").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProgramRun run = RunProgram(dir, "", args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");  // every asset was there
    // Opaque: the PNG is RGB, with no alpha channel (its header's colour type is 2).
    std::ifstream header(dir.Path() / "shot.png", std::ios::binary);
    char start[26] = {};
    header.read(start, sizeof start);
    EXPECT_EQ(start[25], 2) << "the screenshot is not an RGB PNG";
    std::string error;
    SDL_Surface* picture = zarnavo::platform::sdl::LoadPngSurface(dir.Path() / "shot.png", error).release();
    if (picture == nullptr) {
        ADD_FAILURE() << "no picture: " << error;
        return nullptr;
    }
    return std::make_unique<Shot>(picture, ReadTree(run.out));
}

// What a player must see on the machine screen: the payline across each machine, something in every
// reel window, and the credits in lit red digits.
void ExpectMachineScreen(const Shot& shot)
{
    const auto paylines = Named(shot.Tree(), "Line0");
    ASSERT_EQ(paylines.size(), 4u);
    for (const auto& line : paylines) {
        // A red band across the machine, over whatever the reels show.
        EXPECT_GT(shot.BestRowShare(line, IsReddish), 0.8) << "payline at " << line.x << "," << line.y;
    }
    // The cabinet's colour between the machine box and the displays, where nothing else is drawn.
    const auto panels = Named(shot.Tree(), "Panel");
    ASSERT_EQ(panels.size(), 12u);
    const Rgba cabinet = shot.PixelOfDesign(0.0, panels.front().y + 200.0);
    for (const auto& panel : panels) {
        int total = 0;
        const int unlike = shot.Count(
            panel,
            [&](Rgba c) {
                return std::abs(c.r - cabinet.r) + std::abs(c.g - cabinet.g) + std::abs(c.b - cabinet.b) > 60;
            },
            &total);
        EXPECT_GT(unlike, total * 9 / 10) << "reel window at " << panel.x << "," << panel.y;
        // A reel shows symbols: dark or coloured ink on its light face.
        const int ink = shot.Count(panel, [](Rgba c) { return c.r + c.g + c.b < 450; });
        EXPECT_GT(ink, total / 50) << "reel window at " << panel.x << "," << panel.y;
    }
    const auto credits = Named(shot.Tree(), "Credits Number");
    ASSERT_EQ(credits.size(), 1u);
    EXPECT_GT(shot.Count(credits[0], IsLitRed), 150) << "credits " << credits[0].text;
}

TEST(Screenshots, FirstStartShowsFourMachinesAndTheStartingCredits)
{
    TempDir dir;
    const auto shot = TakeShot(dir, FIRST_START);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->Picture()->w, 640);
    EXPECT_EQ(shot->Picture()->h, 1136);
    ExpectMachineScreen(*shot);
    EXPECT_EQ(Named(shot->Tree(), "Credits Number")[0].text, "1,000");
    const auto bet = Named(shot->Tree(), "Bet Number");
    ASSERT_EQ(bet.size(), 1u);
    EXPECT_GT(shot->Count(bet[0], IsLitRed), 40);
}

TEST(Screenshots, AWinningSpinEndsWithTheWinCountedIn)
{
    // The first seed whose spin wins; the outcome code decides which one that is.
    for (int seed = 1; seed <= 30; ++seed) {
        TempDir dir;
        // The sandbox ad network asks for consent on a first start; the player consents.
        const auto shot = TakeShot(dir, "seed " + std::to_string(seed) + "\n" + FIRST_START +
                                            "tap Spin Button\nadvance 1\ntap StandIn/Consent/Consent\nadvance 10\n");
        ASSERT_TRUE(shot);
        const auto winnings = Named(shot->Tree(), "Winnings Number");
        ASSERT_EQ(winnings.size(), 1u);
        if (winnings[0].text == "0") continue;
        ExpectMachineScreen(*shot);
        EXPECT_GT(shot->Count(winnings[0], IsLitRed), 60) << "winnings " << winnings[0].text;
        const std::string credit = Named(shot->Tree(), "Credits Number")[0].text;
        EXPECT_NE(credit, "1,000");
        EXPECT_NE(credit, "988");  // the win was counted in after the charge
        return;
    }
    FAIL() << "no winning spin in 30 seeds";
}

TEST(Screenshots, AnEmulatedPhoneGetsItsOwnPixels)
{
    TempDir dir;
    const auto shot = TakeShot(dir, FIRST_START, {"--screen", "1080x1920", "--safe", "0,0,1080,1800", "--dpi", "420"});
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->Picture()->w, 1080);
    EXPECT_EQ(shot->Picture()->h, 1920);
    ExpectMachineScreen(*shot);
}

TEST(Screenshots, ABadScriptWritesNoPicture)
{
    TempDir dir;
    std::ofstream(dir.Path() / "bad.txt") << "start\nfly away\n";
    const ProgramRun run = RunProgram(
        dir, "", {"--screenshot", (dir.Path() / "shot.png").string(), "--script", (dir.Path() / "bad.txt").string()});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("bad.txt:2"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "shot.png"));
}

TEST(Window, WithoutADisplayThePlayCommandPointsAtScreenshots)
{
    TempDir dir;
    const ProgramRun run = RunProgram(dir, "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
                                      {"--profile", (dir.Path() / "p").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot open a window"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--screenshot"), std::string::npos) << run.err;
    // Nothing was started: no saved state was made.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "p"));
}

TEST(Window, ThePlayLoopRunsAndSavesOnSdlsOffscreenDriver)
{
    TempDir dir;
    const ProgramRun run = RunProgram(
        dir, "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME='" + dir.Path().string() + "'",
        {"--profile", (dir.Path() / "p").string(), "--frames", "30"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The start-up keys reached the profile.
    EXPECT_FALSE(std::filesystem::is_empty(dir.Path() / "p"));
}

// The window's size is remembered in the XDG config directory, apart from the saved game; a
// damaged memory opens the default window and is written afresh.
TEST(Window, TheWindowIsRememberedForTheNextStart)
{
    TempDir dir;
    const auto memory = dir.Path() / "zarnavo" / "window.ini";
    const auto play = [&] {
        return RunProgram(
            dir, "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME='" + dir.Path().string() + "'",
            {"--profile", (dir.Path() / "p").string(), "--frames", "3"});
    };
    ProgramRun run = play();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The phone screen shrunk to the display (the offscreen driver's is 1024 x 768).
    const std::string first = ReadText(memory);
    EXPECT_NE(first.find("width = 406\nheight = 721\n"), std::string::npos) << first;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "p" / "window.ini"));

    std::filesystem::create_directories(memory.parent_path());
    std::ofstream(memory) << "width = 432\nheight = 700\nmaximised = false\n";
    run = play();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(ReadText(memory).find("width = 432\nheight = 700\n"), std::string::npos) << ReadText(memory);

    std::ofstream(memory, std::ios::trunc) << "width = \xff\xfe\nheight = -1\n";
    run = play();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadText(memory), first);
}

}  // namespace
