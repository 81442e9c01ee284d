/*
 * Drives the CurlHttp client against a PromoServer running in the same process, and checks what
 * comes through, what is refused and how failures are reported. A request returns a Pending at
 * once; its answer is posted to the runtime's completions and turns up only while frames run,
 * which is what Wait does. The fixture fills a temporary folder, adds its routes, starts the
 * server and only then attaches the client and names the server to it. Some tests build a second
 * client or server with other settings, and a few use a plain httplib client or bare sockets to
 * look at the server alone.
 */
#include "platform/desktop/curl_http.h"
#include "platform/image_codec.h"
#include "platform/runtime.h"
#include "promo_server/promo_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace zarnavo;
using namespace std::chrono_literals;
using platform::desktop::CurlHttp;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

// Draws squares of four pixels in an opaque picture. With a width of 64, pixel 4 is in the second
// square of the first row, 1 + 0 is odd, so it is dark; pixel 260 is at 4,4, where 1 + 1 is even,
// so it is light.
platform::Picture Checkers(int width, int height)
{
    // The width is widened before the multiplication, so the product is not worked out in int.
    platform::Picture picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
        const std::size_t pixel = i / 4;
        const bool dark =
            ((pixel % static_cast<std::size_t>(width)) / 4 + pixel / static_cast<std::size_t>(width) / 4) % 2;
        picture.rgba[i] = dark ? 20 : 230;
        // Green changes from each pixel to the next, so a shifted or mixed-up row would not
        // compare equal. Pixel 260 gets 260 - 251 = 9.
        picture.rgba[i + 1] = static_cast<std::uint8_t>(pixel % 251);
        picture.rgba[i + 2] = 90;
        picture.rgba[i + 3] = 255;
    }
    return picture;
}

void WriteFile(const fs::path& file, const std::vector<std::uint8_t>& bytes)
{
    // Binary mode keeps the bytes unchanged, and the file is closed when the statement ends.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The reference server on a folder of its own at a free local port, with a few routes a hostile
// server would have, and the real client with small limits and short times so that the limits are
// quick to reach. The answers come through a runtime's frames, as in the game.
class CurlHttpTest : public ::testing::Test {
protected:
    // Shared by the client's setting and the long answers, which are one byte over it.
    static constexpr std::size_t TEXT_LIMIT = 1024;

    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "zarnavo-promo-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // Each entry has a language, an image and a link. A language without an entry of its own,
        // such as en, gets the * one.
        std::ofstream(folder / "promotions.txt") << "# test promotions\nfr promo_fr.jpg https://shop.test/fr\n"
                                                 << "* promo.png https://shop.test/p?id=1\n";
        WriteFile(folder / "promo.png", platform::EncodePng(picture));
        // 300 pixels wide, more than the 256 the client accepts, yet a valid PNG.
        WriteFile(folder / "wide.png", platform::EncodePng(Checkers(300, 4)));
        // This and fake.png are there to be refused by the server itself: one is no image by name,
        // the other only by its contents.
        std::ofstream(folder / "big.txt") << std::string(TEXT_LIMIT + 1, 'x');
        std::ofstream(folder / "fake.png") << "<html>not a picture</html>";

        server = std::make_unique<promo::PromoServer>(promo::PromoServer::Settings{.folder = folder});
        server->Routes().Get("/to-file", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("file:///etc/passwd");
        });
        server->Routes().Get("/to-image", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/images/promo.png");
        });
        server->Routes().Get(
            "/loop", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/loop"); });
        // What a hostile server may send: text too long, a page called a picture.
        server->Routes().Get("/big-text", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(TEXT_LIMIT + 1, 'x'), "text/plain");
        });
        server->Routes().Get("/fake-image", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html>not a picture</html>", "image/png");
        });
        std::string error;
        // The port is known only once the server has started, so nothing may call Url before this.
        ASSERT_TRUE(server->Start(error)) << error;
        // Without this the client has no place to post its answers, and Wait would have nothing to
        // receive.
        http.Attach(runtime.Completions().GetPoster());
        // The reference server on this machine is the configured one: it may send the client here.
        http.TrustServer("127.0.0.1");
    }
    void TearDown() override
    {
        // The server goes first, so that it is not serving from the folder while that is removed.
        // The error code overload keeps a failed removal from throwing.
        server.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::string Url(std::string_view path) const { return server->Origin() + std::string(path); }

    // Runs frames until the answer is there. The deadline only keeps a broken client from hanging
    // the suite; it is far beyond any time limit of the client.
    template <class T>
    T Wait(const platform::Pending<T>& pending)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!pending.IsDone() && std::chrono::steady_clock::now() < deadline) {
            // The runtime's clock moves 5 ms a frame whatever the real time is, while the deadline
            // and the client's limits go by real time.
            runtime.RunFrame(time += 0.005);
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_TRUE(pending.IsDone());
        // The value is read only when it is there; after the deadline the test has already failed
        // and goes on with an empty answer.
        return pending.IsDone() ? pending.Value() : T{};
    }

    // Both the file on the server and the pixels expected back. PNG loses nothing, so the two can
    // be compared byte for byte.
    const platform::Picture picture = Checkers(64, 48);
    fs::path folder;
    std::unique_ptr<promo::PromoServer> server;
    // Declared before the client, so it is destroyed after it: the client posts into this
    // runtime's completions.
    platform::Runtime runtime;
    double time = 0.0;
    // The request limit of 400 ms is far below the 5 s delay of the slow server, and three
    // redirects are enough for /to-image, which needs one, but never for /loop.
    CurlHttp http{{.connectTimeout = 2000ms,
                   .requestTimeout = 400ms,
                   .maxRedirects = 3,
                   .maxTextBytes = TEXT_LIMIT,
                   .imageLimits = {.maxBytes = 64u << 10, .maxSide = 256},
                   .caFile = {}}};
};

}  // namespace

TEST_F(CurlHttpTest, TheServiceAnswerAndItsImageComeThroughTheRealClient)
{
    // Wait returns by value; binding the result to a const reference keeps it alive to the end of
    // the test.
    const auto& answer = Wait(http.GetText(Url("/cross/?title=zarnavo&platform=android&lang=en")));
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.status, 200);
    // The body is the image's address and the link, parted by a bar.
    EXPECT_EQ(answer.body, Url("/images/promo.png") + "|https://shop.test/p?id=1");
    EXPECT_THAT(Wait(http.GetText(Url("/cross/?title=zarnavo&platform=ios&lang=fr"))).body,
                HasSubstr("/images/promo_fr.jpg|https://shop.test/fr"));

    const auto& image = Wait(http.GetPicture(Url("/images/promo.png")));
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.picture.width, 64);
    EXPECT_EQ(image.picture.height, 48);
    EXPECT_EQ(image.picture.rgba, picture.rgba);
    // A redirect within http is followed.
    EXPECT_TRUE(Wait(http.GetPicture(Url("/to-image"))).ok);
}

TEST_F(CurlHttpTest, ErrorsAndAnswersBeyondTheLimitsFail)
{
    struct Case {
        const char* path;
        bool isPicture;
        // The status stays what the server sent even when the client then refuses the content, so
        // three of the cases fail with 200.
        int status;
        const char* error;
    };
    for (const Case c : {Case{"/images/missing.png", true, 404, "404"}, Case{"/images/missing.png", false, 404, "404"},
                         Case{"/cross/?title=zarnavo&platform=web&lang=en", false, 400, "400"},
                         Case{"/big-text", false, 200, "larger than 1024 bytes"},
                         Case{"/fake-image", true, 200, "neither a PNG nor a JPEG"},
                         Case{"/images/wide.png", true, 200, "outside 1 to 256 pixels"}}) {
        // Pictures and texts come as different types, and both arms of the conditional need one
        // type, so each is cut down to the part they share.
        const platform::HttpAnswer answer = c.isPicture
                                                ? static_cast<platform::HttpAnswer>(Wait(http.GetPicture(Url(c.path))))
                                                : static_cast<platform::HttpAnswer>(Wait(http.GetText(Url(c.path))));
        EXPECT_FALSE(answer.ok) << c.path;
        EXPECT_EQ(answer.status, c.status) << c.path;
        EXPECT_THAT(answer.error, HasSubstr(c.error)) << c.path;
    }
}

TEST_F(CurlHttpTest, OnlyHttpAndHttpsAreFetchedAlsoAfterARedirectAndRedirectsAreFew)
{
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
        const auto& answer = Wait(http.GetText(url));
        EXPECT_FALSE(answer.ok) << url;
        // Status 0 stands for no HTTP answer at all.
        EXPECT_EQ(answer.status, 0) << url;
    }
    const auto& toFile = Wait(http.GetText(Url("/to-file")));
    EXPECT_FALSE(toFile.ok);
    // A Unix passwd file has a line that starts with root:, so this shows that the file was not
    // read through the redirect.
    EXPECT_THAT(toFile.body, ::testing::Not(HasSubstr("root:")));
    const auto& loop = Wait(http.GetText(Url("/loop")));
    EXPECT_FALSE(loop.ok);
    EXPECT_THAT(loop.error, HasSubstr("redirect"));
}

TEST_F(CurlHttpTest, NoAddressOnThisMachineIsReachedUnlessTheConfiguredServerIsHere)
{
    // A configured server elsewhere: an address or a redirect that leads here is refused before
    // anything is sent.
    CurlHttp client;
    client.Attach(runtime.Completions().GetPoster());
    client.TrustServer("promo.zarnavo.example");
    for (const std::string& url :
         {Url("/images/promo.png"),
          "http://localhost:" + server->Origin().substr(server->Origin().rfind(':') + 1) + "/cross/"}) {
        const auto& answer = Wait(client.GetPicture(url));
        EXPECT_FALSE(answer.ok) << url;
        EXPECT_THAT(answer.error, HasSubstr("is a loopback, private or link-local address")) << url;
    }
    // The configured server here: it and its redirects are reached.
    CurlHttp local;
    local.Attach(runtime.Completions().GetPoster());
    local.TrustServer("127.0.0.1");
    EXPECT_TRUE(Wait(local.GetPicture(Url("/to-image"))).ok);
    // Trust is each request's own: one to another host is refused even after the trusted server
    // was reached here.
    const auto& other = Wait(local.GetPicture(
        "http://localhost:" + server->Origin().substr(server->Origin().rfind(':') + 1) + "/images/promo.png"));
    EXPECT_FALSE(other.ok);
    EXPECT_THAT(other.error, HasSubstr("is a loopback, private or link-local address"));
    // A cached image is decoded on the worker, as a download is.
    const auto& decoded = Wait(local.DecodePicture(platform::EncodePng(picture)));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.picture.rgba, picture.rgba);
}

TEST(InternalAddresses, LoopbackPrivateAndLinkLocalAreInsideTheRestOutside)
{
    for (const char* ip :
         {"127.0.0.1", "127.8.9.10", "10.1.2.3", "172.16.0.1", "172.31.255.255", "192.168.1.1", "169.254.169.254",
          "100.64.0.1", "0.0.0.0", "::1", "::", "fe80::1", "fd00::5", "::ffff:127.0.0.1", "::ffff:192.168.0.1"}) {
        EXPECT_TRUE(platform::IsInternalAddress(ip)) << ip;
    }
    // Names and the empty string give false too, so a false result does not say that a host is
    // elsewhere; a name has to be resolved first.
    for (const char* ip : {"8.8.8.8", "172.32.0.1", "192.169.0.1", "100.128.0.1", "2001:db8::1", "::ffff:8.8.8.8", "",
                           "localhost", "not an address"}) {
        EXPECT_FALSE(platform::IsInternalAddress(ip)) << ip;
    }
    // The user, port and path are dropped and the host is put in lower case, so hosts can be
    // compared as strings. An IPv6 host loses its brackets.
    EXPECT_EQ(platform::UrlHost("https://User@Promo.Example:8443/cross/?a=b"), "promo.example");
    EXPECT_EQ(platform::UrlHost("http://[::1]:8765/"), "::1");
}

TEST_F(CurlHttpTest, TheReferenceServerServesTheImagesOfItsFolderAndNothingElse)
{
    fs::create_directories(folder / "elsewhere");
    WriteFile(folder / "elsewhere" / "outside.png", platform::EncodePng(picture));
    // The link points to a real picture and has a proper name, so only its being a link can lead
    // to the 404.
    fs::create_symlink(folder / "elsewhere" / "outside.png", folder / "linked.png");
    std::ofstream(folder / "notes.png") << "notes, not a picture";
    // A plain client shows the status and headers as the server sends them, without the checks of
    // CurlHttp.
    httplib::Client client(server->Origin());
    for (const char* path : {"/images/promotions.txt", "/images/big.txt", "/images/fake.png", "/images/notes.png",
                             "/images/linked.png", "/images/elsewhere", "/images/..%2Fpromotions.txt"}) {
        const auto answer = client.Get(path);
        // The result is empty when no answer came, and reading through it would then be invalid,
        // so the test has to stop here.
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 404) << path;
    }
    // The same request form with a proper image works, so the 404s above are not just a server
    // that refuses everything.
    const auto image = client.Get("/images/promo.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->status, 200);
    EXPECT_EQ(image->get_header_value("Content-Type"), "image/png");
}

TEST_F(CurlHttpTest, ClientsThatNeverFinishTheirRequestDoNotHoldUpTheOthers)
{
    // Forty connections that send half a request and then nothing.
    std::vector<int> stalled;
    for (int i = 0; i < 40; ++i) {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(server->Port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // These 11 bytes have no line end, so the server is left waiting for the rest of the
        // request line.
        ASSERT_GT(::send(socket, "GET /cross/", 11, 0), 0);
        stalled.push_back(socket);
    }
    // Within the client's own time limit of 400 ms: the server has threads to spare.
    const auto& answer = Wait(http.GetText(Url("/cross/?title=zarnavo&platform=android&lang=en")));
    EXPECT_TRUE(answer.ok) << answer.error;
    // Closed only after the answer has come, so that all forty are open while the server handles
    // it.
    for (const int socket : stalled) ::close(socket);
}

TEST_F(CurlHttpTest, AServerTooSlowOrNotThereRunsOutOfTimeWithoutHoldingTheFrames)
{
    promo::PromoServer slow({.folder = folder, .delay = 5s});
    std::string error;
    ASSERT_TRUE(slow.Start(error)) << error;
    const auto pending = http.GetText(slow.Origin() + "/cross/?title=zarnavo&platform=android&lang=en");
    // The frames go on while the request waits.
    runtime.RunFrame(time += 0.005);
    // One frame has run and the server holds its answer back for 5 s, so a finished request here
    // would mean that the call or the frame had waited for it.
    EXPECT_FALSE(pending.IsDone());
    const auto& answer = Wait(pending);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.status, 0);
    // The first letter is left out so that both "Timed out" and "timed out" match.
    EXPECT_THAT(answer.error, HasSubstr("imed out"));

    // Kept before the stop, to have an address at which nothing listens any more.
    const std::string closed = slow.Origin();
    slow.Stop();
    EXPECT_FALSE(Wait(http.GetText(closed + "/cross/")).ok);
}

TEST_F(CurlHttpTest, OnlyThePagesOfTheAllowedOriginsMayReadTheAnswersInABrowser)
{
    promo::PromoServer served({.folder = folder, .allowedOrigins = {"http://127.0.0.1:8080"}});
    std::string error;
    ASSERT_TRUE(served.Start(error)) << error;
    httplib::Client client(served.Origin());
    const struct {
        // The Origin header to send; for "" none is sent, as from a client that is not a browser.
        const char* origin;
        const char* allowed;  // the answer's Access-Control-Allow-Origin, "" for none
    } cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://127.0.0.1:8081", ""},
        {"https://evil.test", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        httplib::Headers headers;
        if (c.origin[0] != '\0') headers.emplace("Origin", c.origin);
        // An answer, an image and a path that does not exist: the headers must be right on the
        // error as well.
        for (const char* path : {"/cross/?title=zarnavo&platform=android&lang=en", "/images/promo.png", "/nothing"}) {
            const auto result = client.Get(path, headers);
            ASSERT_TRUE(result) << path;
            // A missing header reads as an empty string, which is why "" can stand for none.
            EXPECT_EQ(result->get_header_value("Access-Control-Allow-Origin"), c.allowed) << c.origin << " " << path;
            // Expected even where no origin is allowed or sent, since a cache must not hand the
            // answer for one origin to another.
            EXPECT_EQ(result->get_header_value("Vary"), "Origin");
        }
    }
}

// Without a libcurl to load, or with a library that is not curl, every request fails as from a
// client that cannot start: the first ones, which the worker answers when it finds no curl, and the
// later ones, answered at once. Addresses that are not http or https are refused as before.
TEST_F(CurlHttpTest, WithoutLibcurlEveryRequestFailsAsTheClientCannotStart)
{
    // The first name cannot be loaded; the second is zlib, which loads but has none of curl's
    // functions.
    for (const char* library : {"libzarnavo-no-curl.so.4", "libz.so.1"}) {
        CurlHttp::Settings settings;
        settings.library = library;
        CurlHttp missing(settings);
        missing.Attach(runtime.Completions().GetPoster());
        // Both requests are made before either is waited for, so that the second does not depend
        // on the outcome of the first.
        const auto text = missing.GetText(Url("/cross/?title=zarnavo&platform=android&lang=en"));
        const auto image = missing.GetPicture(Url("/images/promo.png"));
        // A braced list is evaluated from left to right, so the last two requests are made only
        // after the first two were answered, when the client already knows that it has no curl.
        const platform::HttpAnswer answers[] = {Wait(text), Wait(image), Wait(missing.GetText(Url("/cross/"))),
                                                Wait(missing.GetPicture(Url("/images/promo.png")))};
        for (const auto& answer : answers) {
            EXPECT_FALSE(answer.ok) << library;
            EXPECT_EQ(answer.status, 0) << library;
            EXPECT_THAT(answer.error, HasSubstr("the HTTP client could not start")) << library;
        }
        // The address is judged ahead of the missing library, so the message names the address.
        EXPECT_THAT(Wait(missing.GetText("file:///etc/passwd")).error, HasSubstr("not an http or https address"));
    }
}
