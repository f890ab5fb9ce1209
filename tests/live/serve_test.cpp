// kestrex-sim serve in the process, on a tiny vessel class of its own, its pages opened with the
// test's WebSocket client: inputs act on the world between steps and print as a run prints;
// bad input of every kind is answered on its own socket and changes nothing else; several
// pages see the same world; the server turns away foreign pages and stops when told.
#include "sim/live/serve.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/beast/http.hpp>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "host/host.h"
#include "sim/live/server.h"
#include "sim/plugin_api.h"
#include "sim/record/reader.h"
#include "sim/runner/text.h"
#include "sim/world.h"
#include "tests/live/page_client.h"
#include "tests/live/serve_fixture.h"
#include "tests/support/file_text.h"
#include "tests/support/host_fixture.h"
#include "tests/support/slowdown.h"

namespace live {
namespace {

using namespace std::chrono_literals;
using test::kTwoProbes;
using test::Message;
using test::PageClient;

// Plays its wave 1 once on key O and its wave 2 in a loop on key P, and stops wave 2 on key S,
// as a sound plugin reports them.
class Speaker : public VESSEL2 {
public:
    Speaker(OBJHANDLE h, int fmodel) : VESSEL2(h, fmodel) {}
    int clbkConsumeBufferedKey(DWORD key, bool down, char*) override {
        if (down && key == OAPI_KEY_S) {
            simSound(GetHandle(), 2, sim::SoundReport::Stop, 0, 0, 0, 0, "");
            std::snprintf(oapiDebugString(), OAPI_DEBUG_CAPACITY, "stopped 2");
            return 1;
        }
        if (!down || (key != OAPI_KEY_O && key != OAPI_KEY_P)) return 0;
        const bool loop = key == OAPI_KEY_P;
        const int wave = loop ? 2 : 1;
        simSound(GetHandle(), wave, sim::SoundReport::Load, 0, 0, 0, 0,
                 loop ? "loop.wav" : "once.wav");
        simSound(GetHandle(), wave, sim::SoundReport::Play, loop ? 1 : 0, 255, 22050, 0, "");
        std::snprintf(oapiDebugString(), OAPI_DEBUG_CAPACITY, "played %d", wave);
        return 1;
    }
};
VESSEL* SpeakerInit(OBJHANDLE h, int fmodel) {
    return new Speaker(h, fmodel);
}
void SpeakerExit(VESSEL* v) {
    delete static_cast<Speaker*>(v);
}

using test::ServeTest;

TEST_F(ServeTest, ServesThePageAndTellsTheAddress) {
    auto page = Get("/");
    EXPECT_EQ(page.result_int(), 200);
    EXPECT_EQ(page.body(), "<!doctype html><title>live</title>");
    EXPECT_EQ(page[boost::beast::http::field::content_type], "text/html; charset=utf-8");
    EXPECT_EQ(Get("/", "", boost::beast::http::verb::head).result_int(), 200);
    EXPECT_EQ(Get("/nothing").result_int(), 404);
    EXPECT_EQ(Get("/", "", boost::beast::http::verb::post).result_int(), 405);
    EXPECT_EQ(Get("/", "localhost:" + std::to_string(port_)).result_int(), 200);
    // A name that another site could point at this machine is not this server's.
    EXPECT_EQ(Get("/", "evil.example:" + std::to_string(port_)).result_int(), 400);
    EXPECT_NE(err_.Text().find("live at http://127.0.0.1:" + std::to_string(port_) + "/"),
              std::string::npos)
        << err_.Text();
}

TEST_F(ServeTest, InputsActBetweenStepsAndPrintAsARunPrints) {
    PageClient page(port_);
    ASSERT_TRUE(page.Next([](const Message& m) { return m.Text("\"type\":\"status\""); }));
    page.Send("key K");
    ASSERT_TRUE(out_.WaitFor(" debug \"key 0x25\"\n")) << out_.Text();
    page.Send("focus P2");
    ASSERT_TRUE(out_.WaitFor(" focus P2\n")) << out_.Text();
    EXPECT_EQ(out_.Text().find("0.000 created P1 Probe\n0.000 created P2 Probe\n0.000 focus P1\n"),
              0u)
        << out_.Text();
    EXPECT_FALSE(page.Next(IsError, 100ms));
}

TEST_F(ServeTest, EachPageGetsTheRecordingOfTheWorldFromWhenItOpened) {
    PageClient early(port_);
    ASSERT_TRUE(early.Next([](const Message& m) { return m.binary; }));
    early.Send("key K");
    ASSERT_TRUE(out_.WaitFor("debug \"key 0x25\""));
    std::this_thread::sleep_for(100ms);
    PageClient late(port_);
    ASSERT_TRUE(late.Next([](const Message& m) { return m.Text("\"pages\":2"); }));
    std::this_thread::sleep_for(100ms);
    for (PageClient* page : {&early, &late}) {
        const std::string bytes = page->Recording();
        record::RecordingSummary summary;
        std::string why;
        ASSERT_TRUE(record::CheckRecording(bytes, &summary, &why)) << why;
        EXPECT_EQ(summary.frames, 1u);  // the probes stand still: their state once
        const auto vessels = Records(bytes, record::kVessel);
        ASSERT_EQ(vessels.size(), 2u);
        EXPECT_NE(vessels[0].find("\"name\":\"P1\""), std::string::npos) << vessels[0];
        EXPECT_NE(vessels[1].find("\"name\":\"P2\""), std::string::npos) << vessels[1];
        // The late page too hears of the key, which came before it opened, and once.
        int keyLines = 0;
        for (const std::string& line : Records(bytes, record::kLine)) {
            keyLines += line.find("debug \\\"key 0x25\\\"") != std::string::npos;
        }
        EXPECT_EQ(keyLines, 1);
    }
}

// A late page hears every wave loaded and the loops playing, not the waves played once, which
// have had their say.
class SpeakerServeTest : public ServeTest {
protected:
    void SetUp() override {
        for (const char* wave : {"once.wav", "loop.wav"}) {
            ASSERT_TRUE(kestrex::test::WriteText(root_.path() + "/" + wave, "RIFF"));
        }
        Start("BEGIN_SHIPS\nS1:Speaker\nEND\nEND_SHIPS\n", [](ServeOptions& options) {
            options.run.classes.push_back({"Speaker", SpeakerInit, SpeakerExit});
        });
    }
};

TEST_F(SpeakerServeTest, ALatePageHearsTheLoopsNotTheWavesPlayedOnce) {
    PageClient early(port_);
    ASSERT_TRUE(early.Next([](const Message& m) { return m.binary; }));
    early.Send("key O");
    ASSERT_TRUE(out_.WaitFor("debug \"played 1\"")) << out_.Text();
    early.Send("key P");
    ASSERT_TRUE(out_.WaitFor("debug \"played 2\"")) << out_.Text();
    PageClient late(port_);
    auto first = late.Next([](const Message& m) { return m.binary; });
    ASSERT_TRUE(first);
    EXPECT_EQ(Records(first->data, record::kWave).size(), 2u);
    // Both waves loaded, and the loop started: three sound records.
    EXPECT_EQ(Records(first->data, record::kSound).size(), 3u);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Records(early.Recording(), record::kSound).size(), 4u);  // it heard both play
    // Once the loop has stopped, a page that opens hears only what was loaded.
    early.Send("key S");
    ASSERT_TRUE(out_.WaitFor("debug \"stopped 2\"")) << out_.Text();
    PageClient later(port_);
    auto opened = later.Next([](const Message& m) { return m.binary; });
    ASSERT_TRUE(opened);
    EXPECT_EQ(Records(opened->data, record::kSound).size(), 2u);
}

// The debug line stands on a late page however many lines have come since, also when they all
// came in the step it did: here, the world paused, a key and then 450 changes of focus.
class SixProbesServeTest : public ServeTest {
protected:
    void SetUp() override {
        std::string text = "BEGIN_FOCUS\n  Ship P1\nEND_FOCUS\nBEGIN_SHIPS\n";
        for (int i = 1; i <= 6; ++i) text += "P" + std::to_string(i) + ":Probe\nEND\n";
        Start(text + "END_SHIPS\n");
    }
};

TEST_F(SixProbesServeTest, ALatePageGetsTheDebugLineAfterManyLinesOfItsStep) {
    PageClient a(port_), b(port_), c(port_);
    ASSERT_TRUE(c.Next([](const Message& m) { return m.Text("\"pages\":3"); }));
    a.Send("pause");
    a.Send("key K");
    ASSERT_TRUE(out_.WaitFor(" debug \"key 0x25\"\n")) << out_.Text();
    // Each page turns between two vessels of its own, so that every input moves the focus.
    const int perPage = 150;
    PageClient* pages[] = {&a, &b, &c};
    for (int i = 0; i < perPage; ++i) {
        for (int p = 0; p < 3; ++p) pages[p]->Send("focus P" + std::to_string(2 * p + 2 - i % 2));
    }
    const auto focusLines = [this] {
        size_t n = 0;
        const std::string text = out_.Text();
        for (size_t at = text.find(" focus P"); at != std::string::npos;
             at = text.find(" focus P", at + 1)) {
            ++n;
        }
        return n;
    };
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (focusLines() < 1 + 3 * perPage && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(focusLines(), 1u + 3 * perPage) << out_.Text();

    PageClient late(port_);
    auto first = late.Next([](const Message& m) { return m.binary; });
    ASSERT_TRUE(first);
    bool keyLine = false;
    for (const std::string& line : Records(first->data, record::kLine)) {
        keyLine = keyLine || line.find("debug \\\"key 0x25\\\"") != std::string::npos;
    }
    EXPECT_TRUE(keyLine);
}

// The line texts of a recording, in order.
std::vector<std::string> LineTexts(const std::vector<std::string>& records) {
    std::vector<std::string> texts;
    for (const std::string& r : records) {
        const size_t at = r.find("\"text\":\"");
        texts.push_back(at == std::string::npos ? r : r.substr(at + 8, r.size() - at - 10));
    }
    return texts;
}

// A late page gets exactly the last 400 lines, and the debug line too when exactly 400 lines
// came after it: here the world paused, six vessels and their focus (7 lines), a key, then
// 400 changes of focus.
TEST_F(SixProbesServeTest, ALatePageGetsTheLast400LinesAndTheDebugLineTheyPushedOut) {
    PageClient a(port_), b(port_), c(port_);
    ASSERT_TRUE(c.Next([](const Message& m) { return m.Text("\"pages\":3"); }));
    a.Send("pause");
    a.Send("key K");
    ASSERT_TRUE(out_.WaitFor(" debug \"key 0x25\"\n")) << out_.Text();
    const int focusChanges = 400;
    PageClient* pages[] = {&a, &b, &c};
    for (int i = 0; i < focusChanges; ++i) {
        const int p = i % 3;
        pages[p]->Send("focus P" + std::to_string(2 * p + 2 - (i / 3) % 2));
    }
    const auto lines = [this] {
        std::vector<std::string> all;
        std::istringstream in(out_.Text());
        for (std::string line; std::getline(in, line);) all.push_back(line);
        return all;
    };
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (lines().size() < 8u + focusChanges && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(5ms);
    }
    const std::vector<std::string> printed = lines();
    ASSERT_EQ(printed.size(), 8u + focusChanges) << out_.Text();
    ASSERT_EQ(printed[7], "0.000 debug \"key 0x25\"");

    PageClient late(port_);
    auto first = late.Next([](const Message& m) { return m.binary; });
    ASSERT_TRUE(first);
    std::vector<std::string> expected(printed.begin() + 8, printed.end());
    for (std::string& line : expected) line = runner::JsonQuote(line);
    expected.insert(expected.begin(), runner::JsonQuote(printed[7]));
    std::vector<std::string> sent = LineTexts(Records(first->data, record::kLine));
    for (std::string& line : sent) line = "\"" + line + "\"";
    EXPECT_EQ(sent, expected);
}

// A world that pauses sends the frame of the step it paused at, also when that frame came too
// soon after the one before to be sent at once (at ten times real time, most frames do): here a
// falling probe, whose every frame differs.
class FallingServeTest : public ServeTest {
protected:
    void SetUp() override {
        Start("BEGIN_SHIPS\nF1:Probe\n  STATUS Flying\n  RPOS 0 1000000 0\nEND\nEND_SHIPS\n");
    }
};

TEST_F(FallingServeTest, APausedWorldSendsThePendingFrameOfItsStep) {
    PageClient page(port_);
    ASSERT_TRUE(page.Next([](const Message& m) { return m.binary; }));
    page.Send("speed 10");
    ASSERT_TRUE(page.Next([](const Message& m) { return m.Text("\"speed\":10"); }));
    std::this_thread::sleep_for(200ms);
    page.Send("pause");
    auto paused = page.Next([](const Message& m) { return m.Text("\"paused\":true"); });
    ASSERT_TRUE(paused);
    const uint64_t step =
        std::strtoull(paused->data.c_str() + paused->data.find("\"step\":") + 7, nullptr, 10);
    ASSERT_GT(step, 0u) << paused->data;
    record::RecordingSummary summary;
    const auto until = std::chrono::steady_clock::now() + 1s;
    do {
        std::this_thread::sleep_for(10ms);
        std::string why;
        ASSERT_TRUE(record::CheckRecording(page.Recording(), &summary, &why)) << why;
    } while (summary.lastStep < step && std::chrono::steady_clock::now() < until);
    EXPECT_EQ(summary.lastStep, step);
}

TEST_F(ServeTest, BadInputIsAnsweredOnItsOwnSocketAndChangesNothing) {
    PageClient bad(port_), other(port_);
    ASSERT_TRUE(bad.Next([](const Message& m) { return m.Text("\"pages\":2"); }));
    const struct {
        std::string text;
        bool binary;
        std::string reason;
    } cases[] = {
        {"save /tmp/owned.scn", false, "unknown input: save"},
        {"key F1", false, "bad key: F1"},
        {"throttle main 9", false, "level 9 is outside 0 to 1"},
        {"focus Nobody", false, "no vessel Nobody"},
        {std::string(5000, 'x'), false, "input too long: 5000 bytes, at most 256"},
        {"key K", true, "inputs are text messages"},
        {"{\"key\":\"K\"}", false, "unknown input"},
    };
    for (const auto& c : cases) {
        bad.Send(c.text, c.binary);
        auto reply = bad.Next(IsError);
        ASSERT_TRUE(reply) << c.text;
        EXPECT_NE(reply->data.find(c.reason), std::string::npos) << reply->data;
        // The reply quotes what it answers: the first 80 bytes of a text, nothing of a binary.
        const std::string quoted =
            "\"input\":" + runner::JsonQuote(c.binary ? "" : c.text.substr(0, 80)) + "}";
        EXPECT_NE(reply->data.find(quoted), std::string::npos) << reply->data;
    }
    // The socket still works, the world did nothing of it, and the other page heard nothing.
    bad.Send("key S");
    ASSERT_TRUE(out_.WaitFor("debug \"key 0x1F\""));
    EXPECT_EQ(out_.Text().find("focus Nobody"), std::string::npos);
    EXPECT_EQ(out_.Text().find("key 0x25"), std::string::npos);
    EXPECT_FALSE(other.Next(IsError, 200ms));
}

TEST_F(ServeTest, AFloodIsCutToTheRateAndSaidOnce) {
    PageClient page(port_);
    for (int i = 0; i < 1000; ++i) page.Send(i % 2 ? "key 0x10" : "key 0x11");
    auto error = page.Next(IsError);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->Text("too many inputs: at most 100 a second")) << error->data;
    EXPECT_FALSE(page.Next(IsError, 300ms)) << "the flood was answered more than once a second";
}

TEST_F(ServeTest, AHugeMessageClosesOnlyItsSocket) {
    PageClient huge(port_), other(port_);
    huge.Send(std::string(kMaxFrameMessage + 1, 'k'));
    EXPECT_EQ(huge.ClosedWith(), 1009);
    other.Send("key A");
    ASSERT_TRUE(out_.WaitFor("debug \"key 0x1E\""));
}

TEST_F(ServeTest, PagesOfOtherOriginsAreTurnedAway) {
    EXPECT_THROW(PageClient(port_, "http://evil.example"), boost::system::system_error);
    EXPECT_THROW(PageClient(port_, "null"), boost::system::system_error);
    PageClient own(port_, "http://127.0.0.1:" + std::to_string(port_));
    own.Send("key E");
    ASSERT_TRUE(out_.WaitFor("debug \"key 0x12\""));
}

// Sixteen pages may watch at once; the seventeenth is answered 503 and opens once one has gone.
TEST_F(ServeTest, TheSeventeenthPageIsTurnedAway) {
    namespace net = boost::asio;
    std::vector<std::unique_ptr<PageClient>> pages;
    for (int i = 0; i < 16; ++i) pages.push_back(std::make_unique<PageClient>(port_));
    ASSERT_TRUE(pages.back()->Next([](const Message& m) { return m.Text("\"pages\":16"); }));
    // The answer to an upgrade request, as it came.
    const auto open = [this] {
        namespace http = boost::beast::http;
        net::io_context ioc;
        net::ip::tcp::socket socket(ioc);
        socket.connect({net::ip::make_address("127.0.0.1"), port_});
        http::request<http::empty_body> request(http::verb::get, "/live", 11);
        request.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
        request.set(http::field::connection, "Upgrade");
        request.set(http::field::upgrade, "websocket");
        request.set(http::field::sec_websocket_version, "13");
        request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
        http::write(socket, request);
        boost::beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        parser.skip(false);
        http::read_header(socket, buffer, parser);
        if (parser.get().result_int() != 101) http::read(socket, buffer, parser);
        return parser.release();
    };
    const auto turned = open();
    EXPECT_EQ(turned.result_int(), 503);
    EXPECT_NE(turned.body().find("too many pages"), std::string::npos) << turned.body();

    pages.pop_back();
    ASSERT_TRUE(pages.back()->Next([](const Message& m) { return m.Text("\"pages\":15"); }));
    EXPECT_EQ(open().result_int(), 101);
}

TEST_F(ServeTest, StoppingClosesEveryPageAndEndsTheRun) {
    PageClient one(port_), two(port_);
    ASSERT_TRUE(two.Next([](const Message& m) { return m.Text("\"pages\":2"); }));
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(Stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    EXPECT_EQ(one.ClosedWith(), 1001);
    EXPECT_EQ(two.ClosedWith(), 1001);
    // Both pages and the file have the whole run, to its end.
    for (const std::string& bytes : {one.Recording(), two.Recording()}) {
        record::RecordingSummary summary;
        std::string why;
        ASSERT_TRUE(record::CheckRecording(bytes, &summary, &why)) << why;
        EXPECT_TRUE(summary.ended);
    }
    const std::string saved = kestrex::test::ReadText(record_);
    record::RecordingSummary summary;
    std::string why;
    ASSERT_TRUE(record::CheckRecording(saved, &summary, &why)) << why;
    EXPECT_TRUE(summary.ended);
    EXPECT_EQ(Records(saved, record::kVessel).size(), 2u);
}

// However the session is stopped, its exit status is the one its recordings end with: 0 when
// the program stops it, 128 + the signal's number for SIGINT and SIGTERM, as for any run.
TEST_F(ServeTest, AStopSignalEndsWithItsStatusInTheRecordings) {
    Stop();
    const struct {
        int signal;  // 0: StopServing
        int status;
    } cases[] = {{0, 0}, {SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& c : cases) {
        SCOPED_TRACE("signal " + std::to_string(c.signal));
        Start(kTwoProbes);
        PageClient page(port_);
        ASSERT_TRUE(page.Next([](const Message& m) { return m.Text("\"pages\":1"); }));
        if (c.signal == 0) {
            StopServing();
        } else {
            std::raise(c.signal);
        }
        ASSERT_EQ(serving_.wait_for(2s), std::future_status::ready) << "serve did not stop";
        EXPECT_EQ(serving_.get(), c.status) << err_.Text();
        EXPECT_EQ(page.ClosedWith(), 1001);
        const std::string wanted = ",\"status\":" + std::to_string(c.status) + "}";
        for (const std::string& bytes : {page.Recording(), kestrex::test::ReadText(record_)}) {
            const auto ends = Records(bytes, record::kEnd);
            ASSERT_EQ(ends.size(), 1u);
            EXPECT_NE(ends[0].find(wanted), std::string::npos) << ends[0];
        }
    }
}

// A scenario saved with a byte order mark in front, as some editors write it: the run reads it
// as text, and so does what tells the pages the scenario's description.
class MarkedServeTest : public ServeTest {
protected:
    void SetUp() override {
        Start(std::string("\xEF\xBB\xBF") + "BEGIN_DESC\nTwo probes\nEND_DESC\n" + kTwoProbes);
    }
};

TEST_F(MarkedServeTest, EachPageHasTheHeaderOfTheSessionsRecording) {
    PageClient page(port_);
    ASSERT_TRUE(page.Next([](const Message& m) { return m.binary; }));
    EXPECT_EQ(Stop(), 0);
    const auto pageHeader = Records(page.Recording(), record::kHeader);
    const auto fileHeader = Records(kestrex::test::ReadText(record_), record::kHeader);
    ASSERT_EQ(pageHeader.size(), 1u);
    ASSERT_EQ(fileHeader.size(), 1u);
    EXPECT_NE(fileHeader[0].find("\"description\":\"Two probes\""), std::string::npos)
        << fileHeader[0];
    EXPECT_EQ(pageHeader[0], fileHeader[0]);
}

class SlowServeTest : public ServeTest {
protected:
    void SetUp() override { Start("BEGIN_SHIPS\nS1:Slow\nEND\nEND_SHIPS\n"); }
};

TEST_F(SlowServeTest, AWorldSlowerThanRealTimeSaysSo) {
    PageClient page(port_);
    auto behind = page.Next([](const Message& m) { return m.Text("\"behind\":true"); });
    ASSERT_TRUE(behind) << "no status said the world is behind";
    const double rate = std::atof(behind->data.c_str() + behind->data.find("\"rate\":") + 7);
    EXPECT_GT(rate, 0.3) << behind->data;
    EXPECT_LT(rate, 0.6) << behind->data;
    // Paused, it is not behind.
    page.Send("pause");
    ASSERT_TRUE(page.Next(
        [](const Message& m) { return m.Text("\"paused\":true") && m.Text("\"behind\":false"); }));
}

// The server alone, with a listener that notes the page that joins and the first input it hears.
class PageListenerProbe : public PageListener {
public:
    void Joined(uint64_t page, const std::string&) override { joined.set_value(page); }
    void Left(uint64_t) override {}
    void Received(uint64_t, const std::string&) override {
        if (!heard.exchange(true)) received.set_value();
    }
    std::promise<uint64_t> joined;
    std::promise<void> received;
    std::atomic<bool> heard{false};
};

TEST(LiveServer, APageTooFarBehindGetsTheMessageOnItsWayWholeThenIsClosed) {
    namespace net = boost::asio;
    namespace websocket = boost::beast::websocket;
    ServerOptions options;
    options.maxQueued = 20u << 20;
    PageListenerProbe listener;
    Server server(options, listener);
    std::string error;
    ASSERT_TRUE(server.Listen(&error)) << error;
    server.Start();
    // A page that reads nothing for now, with a small receive window: what the server writes
    // to it stays on its way.
    net::io_context ioc;
    websocket::stream<net::ip::tcp::socket> ws(ioc);
    ws.next_layer().open(net::ip::tcp::v4());
    ws.next_layer().set_option(net::socket_base::receive_buffer_size(64 << 10));
    ws.next_layer().connect({net::ip::make_address("127.0.0.1"), server.Port()});
    ws.read_message_max(64u << 20);
    ws.handshake("127.0.0.1:" + std::to_string(server.Port()), "/live");
    auto joined = listener.joined.get_future();
    ASSERT_EQ(joined.wait_for(10s), std::future_status::ready);
    const uint64_t id = joined.get();

    std::string first(16u << 20, '\0');
    for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>('a' + i % 26);
    // The server holds the only copies of what it sends, as it does of a page's stream: the
    // first, far more than the sockets take, is on its way when the second passes the limit.
    server.Admit(id, std::make_shared<const std::string>(first));
    server.Broadcast(std::make_shared<const std::string>(8u << 20, 'x'), true);
    // An input heard after both were handed over: the server has dealt with them.
    ws.text(true);
    ws.write(net::buffer(std::string("key K")));
    ASSERT_EQ(listener.received.get_future().wait_for(10s), std::future_status::ready);

    boost::beast::flat_buffer buffer;
    boost::beast::error_code ec;
    ws.read(buffer, ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_TRUE(ws.got_binary());
    const std::string sent = boost::beast::buffers_to_string(buffer.data());
    EXPECT_EQ(sent.size(), first.size());
    EXPECT_TRUE(sent == first) << "the message on its way was not sent as it was";
    buffer.consume(buffer.size());
    ws.read(buffer, ec);
    EXPECT_EQ(ec, websocket::error::closed) << ec.message();
    EXPECT_EQ(ws.reason().code, websocket::close_code::policy_error);
    server.Stop();
}

// Counts the inputs the server hands on.
class InputCounter : public PageListener {
public:
    void Joined(uint64_t page, const std::string&) override { joined.set_value(page); }
    void Left(uint64_t) override {}
    void Received(uint64_t, const std::string&) override { ++received; }
    std::promise<uint64_t> joined;
    std::atomic<int> received{0};
};

// A burst of 250 inputs in one write, at 100 a second: the first 200 (twice the rate, all that
// a quiet while saves up) are handed on, the rest dropped and said once.
TEST(LiveServer, ABurstIsCutToTwiceTheRate) {
    namespace net = boost::asio;
    namespace websocket = boost::beast::websocket;
    ServerOptions options;
    options.inputsPerSecond = 100;
    InputCounter listener;
    Server server(options, listener);
    std::string error;
    ASSERT_TRUE(server.Listen(&error)) << error;
    server.Start();
    net::io_context ioc;
    websocket::stream<net::ip::tcp::socket> ws(ioc);
    ws.next_layer().connect({net::ip::make_address("127.0.0.1"), server.Port()});
    ws.handshake("127.0.0.1:" + std::to_string(server.Port()), "/live");
    ASSERT_EQ(listener.joined.get_future().wait_for(10s), std::future_status::ready);
    std::this_thread::sleep_for(1100ms);  // quiet for more than a second: nothing more saved
    // Masked text frames of "key K", their mask all zeros, written at once.
    std::string burst;
    for (int i = 0; i < 250; ++i) burst += std::string("\x81\x85\0\0\0\0key K", 11);
    net::write(ws.next_layer(), net::buffer(burst));
    // The reply that says so, waited for a while: a server that dropped nothing sends none.
    boost::beast::flat_buffer buffer;
    bool replied = false;
    ws.async_read(buffer, [&](boost::beast::error_code ec, size_t) { replied = !ec; });
    ioc.run_for(5s);
    if (!replied) ws.next_layer().close();
    ioc.run_for(1s);
    EXPECT_TRUE(replied);
    EXPECT_NE(boost::beast::buffers_to_string(buffer.data()).find("too many inputs"),
              std::string::npos);
    std::this_thread::sleep_for(200ms);  // the rest of the burst read and dropped
    // A slow build takes long enough over the burst for a token or two to come meanwhile.
    EXPECT_GE(listener.received.load(), 200);
    EXPECT_LE(listener.received.load(), 200 + 2 * (kestrex::test::kSlowdown - 1));
    server.Stop();
}

TEST(ServeListen, ABusyPortOrABadAddressIsAUsageError) {
    kestrex::test::TempRoot root;
    ServeOptions options;
    options.run.scenario = root.path() + "/none.scn";
    options.address = "not-an-address";
    std::ostringstream out, err;
    EXPECT_EQ(Serve(options, out, err), runner::kExitUsage);
    EXPECT_NE(err.str().find("bad address not-an-address"), std::string::npos) << err.str();

    boost::asio::io_context ioc;
    boost::asio::ip::tcp::acceptor taken(
        ioc, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    options.address = "127.0.0.1";
    options.port = taken.local_endpoint().port();
    std::ostringstream err2;
    EXPECT_EQ(Serve(options, out, err2), runner::kExitUsage);
    EXPECT_NE(err2.str().find("cannot listen on 127.0.0.1:" + std::to_string(options.port)),
              std::string::npos)
        << err2.str();
}

}  // namespace
}  // namespace live
