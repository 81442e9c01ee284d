/*
 * Checks which addresses may be fetched, how query values are encoded, which names may stand for a
 * cache file, and how the scripted HTTP fake answers. The tests of the fake share a fixture and an
 * order of calls. Verbs or AnswerBody first set answers by address prefix, then GetText and
 * GetPicture hand back pending results. Running a frame delivers those results, and only then are
 * their values read.
 */
#include "platform/http.h"
#include "platform/file_cache.h"
#include "platform/headless/headless_http.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace zarnavo::platform;
using zarnavo::platform::headless::HeadlessHttp;

TEST(HttpAddresses, OnlyAbsoluteHttpAndHttpsAddressesAreFetched)
{
    for (const char* url : {"http://a.test/", "https://a.test/x.png?v=1", "HTTPS://A.test", "http://user@a.test:8080/x",
                            "http://127.0.0.1:8765/cross/?title=zarnavo"}) {
        EXPECT_TRUE(IsFetchableUrl(url)) << url;
    }
    for (const char* url : {"", "file:///etc/passwd", "ftp://a.test/x", "gopher://a.test", "a.test/x.png", "//a.test/x",
                            "http://", "http:///etc/passwd", "https://:443/", "http://a.test/a b", "http://a.test/\n",
                            "javascript:alert(1)", "market://details?id=x"}) {
        EXPECT_FALSE(IsFetchableUrl(url)) << url;
    }
}

TEST(HttpAddresses, QueryValuesArePercentEncoded)
{
    EXPECT_EQ(UrlEncode("zarnavo"), "zarnavo");
    EXPECT_EQ(UrlEncode("a-b_c.d~e"), "a-b_c.d~e");
    // A space becomes %20 and not the plus sign of form encoding. Left bare, & and # would end the
    // value early.
    EXPECT_EQ(UrlEncode("en&x=1 #"), "en%26x%3D1%20%23");
    // Encoding goes byte by byte, so one letter of two UTF-8 bytes becomes two escapes.
    EXPECT_EQ(UrlEncode("\xC3\xA9"), "%C3%A9");
}

TEST(CacheNames, OnlyPlainNamesNameACacheFile)
{
    // Dots inside a name are allowed, even two in a row as in "a..b"; it is a leading dot that is
    // refused below.
    for (const char* name : {"promo.png", "Lucky-Farm.PNG", "a", "x_1.jpeg", "a..b"}) {
        EXPECT_TRUE(IsPlainFileName(name)) << name;
    }
    // The list holds std::string because its last entry contains a NUL. The length 3 keeps all of
    // it; as a C string it would end after "a", which is a plain name and would pass.
    for (const std::string& name : std::vector<std::string>{
             "", ".", "..", ".hidden.png", "../x.png", "a/b.png", "a\\b.png", "a b.png", "a%2F.png", "caf\xC3\xA9.png",
             "x.png?v=2", std::string(129, 'a'), std::string("a\0b", 3)}) {
        EXPECT_FALSE(IsPlainFileName(name)) << name;
    }
    // The limit is inclusive: 128 characters pass, and the 129 above do not.
    EXPECT_TRUE(IsPlainFileName(std::string(128, 'a')));
}

namespace {

// The fake on a runtime of its own, stepped by hand.
class HeadlessHttpTest : public ::testing::Test {
protected:
    Runtime runtime;
    // Declared after `runtime` because members are built in that order and the poster comes from
    // the runtime's completions.
    HeadlessHttp http{runtime.Completions().GetPoster()};
    double time = 0.0;

    // The runtime is given the absolute time, not the step, so `time` has to keep growing from
    // frame to frame.
    void Frame() { runtime.RunFrame(time += 1.0 / 60.0); }
    bool Verb(std::string verb, std::vector<std::string> args)
    {
        // Cleared first, so that a text left by an earlier refused verb is not taken for this
        // one's.
        failure.clear();
        return http.RunVerb(verb, args, failure);
    }
    std::string failure;
};

}  // namespace

TEST_F(HeadlessHttpTest, TheLongestScriptedPrefixDecidesAndAnythingElseIsNotFound)
{
    // Prefix and body come in one argument, parted at the first space, so the body keeps its own
    // space.
    ASSERT_TRUE(Verb("text", {"https://p.test/ general answer"}));
    ASSERT_TRUE(Verb("text", {"https://p.test/cross/ a|b"}));
    ASSERT_TRUE(Verb("fail", {"https://p.test/down/", "503"}));
    // With no status given, the failure is reported as status 0.
    ASSERT_TRUE(Verb("fail", {"https://offline.test/"}));
    const auto cross = http.GetText("https://p.test/cross/?lang=en");
    const auto other = http.GetText("https://p.test/x");
    const auto down = http.GetText("https://p.test/down/x");
    const auto offline = http.GetText("https://offline.test/");
    // Nothing is scripted for this host, so it gets a 404. The file address on the next line is no
    // fetchable one and ends with status 0 instead.
    const auto unknown = http.GetText("https://q.test/");
    const auto file = http.GetText("file:///etc/passwd");
    EXPECT_FALSE(cross.IsDone());  // never inside the call
    Frame();
    EXPECT_EQ(cross.Value().body, "a|b");
    EXPECT_EQ(other.Value().body, "general answer");
    EXPECT_FALSE(down.Value().ok);
    EXPECT_EQ(down.Value().status, 503);
    EXPECT_EQ(offline.Value().status, 0);
    EXPECT_EQ(unknown.Value().status, 404);
    EXPECT_FALSE(file.Value().ok);
    EXPECT_EQ(file.Value().status, 0);

    std::ostringstream dump;
    http.Dump(dump);
    // Offset 0 means the dump opens with the first request made. The body is given by its length,
    // 3 bytes for "a|b".
    EXPECT_EQ(
        dump.str().find("{\"get\":\"text\",\"url\":\"https://p.test/cross/?lang=en\",\"answer\":\"text of 3 bytes\"}"),
        0u);
}

TEST_F(HeadlessHttpTest, PicturesAreMadeOrDecodedFromTheServedBytes)
{
    // The sizes differ, 30x20 here and 7x5 below, so the width tells which answer came back.
    ASSERT_TRUE(Verb("image", {"https://i.test/made", "30x20"}));
    http.AnswerBody("https://i.test/png", [] {
        const auto png = EncodePng(headless::MadePicture(7, 5));
        return std::string(png.begin(), png.end());
    }());
    http.AnswerBody("https://i.test/html", "<html>not an image</html>");
    const auto made = http.GetPicture("https://i.test/made.png");
    const auto png = http.GetPicture("https://i.test/png.png");
    const auto html = http.GetPicture("https://i.test/html.png");
    Frame();
    EXPECT_EQ(made.Value().picture.width, 30);
    EXPECT_EQ(made.Value().picture.height, 20);
    EXPECT_TRUE(png.Value().ok);
    EXPECT_EQ(png.Value().picture.width, 7);
    EXPECT_FALSE(html.Value().ok);
}

TEST_F(HeadlessHttpTest, AnImageFileAScriptServesIsReadOnTheRoadOfEveryFile)
{
    // mkdtemp writes the chosen name over the X's, so it needs a string it may change.
    std::string pattern = (std::filesystem::temp_directory_path() / "zarnavo-http-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const auto png = EncodePng(headless::MadePicture(6, 4));
    // The stream is a temporary: it is closed, and the file complete, at the end of this
    // statement, before a verb reads it.
    std::ofstream(dir / "promo.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    std::filesystem::create_symlink(dir / "promo.png", dir / "linked.png");
    // Nobody writes to this pipe, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    // A pipe is not waited on, a link not followed.
    for (const char* name : {"pipe.png", "linked.png", "missing.png"}) {
        EXPECT_FALSE(Verb("image", {"https://i.test/x", "file", (dir / name).string()})) << name;
        EXPECT_NE(failure.find("cannot read the image file"), std::string::npos) << failure;
    }
    ASSERT_TRUE(Verb("image", {"https://i.test/promo", "file", (dir / "promo.png").string()})) << failure;
    const auto served = http.GetPicture("https://i.test/promo.png");
    Frame();
    ASSERT_TRUE(served.Value().ok);
    // The answer carries the bytes as served, for the cache to keep.
    EXPECT_EQ(served.Value().bytes, png);
    std::filesystem::remove_all(dir);
}

TEST_F(HeadlessHttpTest, HeldAnswersWaitUntilReleasedInOrder)
{
    ASSERT_TRUE(Verb("hold", {}));
    http.AnswerBody("https://p.test/", "x");
    const auto first = http.GetText("https://p.test/1");
    const auto second = http.GetText("https://p.test/2");
    Frame();
    EXPECT_FALSE(first.IsDone());
    ASSERT_TRUE(Verb("release", {"1"}));
    // A release only lets the answer go; it still takes a frame to arrive.
    Frame();
    EXPECT_TRUE(first.IsDone());
    EXPECT_FALSE(second.IsDone());
    // Without a count, everything still waiting is released.
    ASSERT_TRUE(Verb("release", {}));
    Frame();
    EXPECT_TRUE(second.IsDone());
}
