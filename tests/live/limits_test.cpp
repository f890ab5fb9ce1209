// The live server as a careless or hostile client meets it: what one client can hold (pages,
// connections, queued bytes, error replies) is bounded, what it sends in odd ways is read as
// it should be, and none of it holds up the world or the stop. Every client here is on this
// machine's loopback addresses, and every loop is bounded in count and time.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/ip/host_name.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/live/serve.h"
#include "sim/live/server.h"
#include "tests/live/page_client.h"
#include "tests/live/serve_fixture.h"
#include "tests/support/file_text.h"
#include "tests/support/slowdown.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace live {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using test::Message;
using test::PageClient;
using test::ServeTest;

// A plain TCP connection to the server, for what a WebSocket client would not send.
class Raw {
public:
    // Connects to 127.0.0.1:PORT from the loopback address `from`; with port 0, only makes
    // the socket, for Connect.
    explicit Raw(unsigned short port, const std::string& from = "127.0.0.1") : socket_(ioc_) {
        socket_.open(tcp::v4());
        socket_.bind({net::ip::make_address(from), 0});
        if (port) Connect(port);
    }
    void Connect(unsigned short port) {
        socket_.connect({net::ip::make_address("127.0.0.1"), port});
    }
    void Write(const std::string& bytes) { net::write(socket_, net::buffer(bytes)); }
    // What the server sent until it closed the connection (then `closed`), `until` came or
    // `timeout` passed.
    std::string Read(std::chrono::milliseconds timeout, bool* closed = nullptr,
                     const std::string& until = "") {
        const auto end = Clock::now() + timeout;
        bool eof = false;
        while (!eof && (until.empty() || got_.find(until) == std::string::npos) &&
               Clock::now() < end) {
            char chunk[4096];
            bool done = false;
            socket_.async_read_some(net::buffer(chunk),
                                    [&](boost::system::error_code ec, size_t n) {
                                        got_.append(chunk, n);
                                        eof = eof || (ec && ec != net::error::operation_aborted);
                                        done = true;
                                    });
            ioc_.restart();
            ioc_.run_for(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
            if (!done) {
                socket_.cancel();
                ioc_.restart();
                ioc_.run();
            }
        }
        if (closed) *closed = eof;
        return got_;
    }

private:
    net::io_context ioc_;
    tcp::socket socket_;
    std::string got_;
};

std::string Upgrade(unsigned short port) {
    return "GET /live HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

// A text message as a client sends it: one frame, masked (with a mask of zeros).
std::string TextFrame(const std::string& text) {
    return std::string("\x81") + static_cast<char>(0x80 | text.size()) + std::string(4, '\0') +
           text;
}

// Whether this machine lets a socket send from 127.0.0.2 (Linux does: all of 127/8 is its own).
bool SecondLoopback() {
    net::io_context ioc;
    tcp::socket s(ioc);
    boost::system::error_code ec;
    s.open(tcp::v4(), ec);
    s.bind({net::ip::make_address("127.0.0.2"), 0}, ec);
    return !ec;
}

// The server alone, with a listener that keeps what it hears.
class Listener : public PageListener {
public:
    void Joined(uint64_t, const std::string&) override {
        ++joined;
        std::lock_guard<std::mutex> lock(mutex);
        cv.notify_all();
    }
    void Left(uint64_t) override {
        ++left;
        std::lock_guard<std::mutex> lock(mutex);
        cv.notify_all();
    }
    void Received(uint64_t, const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex);
        inputs.push_back(text);
        cv.notify_all();
    }
    void Notice(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex);
        notices.push_back(text);
    }
    // Waits until `ready` holds (under the lock).
    template <class Ready>
    bool WaitFor(Ready ready, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, timeout, ready);
    }
    std::vector<std::string> Notices() {
        std::lock_guard<std::mutex> lock(mutex);
        return notices;
    }

    std::atomic<int> joined{0}, left{0};
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> inputs, notices;
};

class LiveLimits : public ::testing::Test {
protected:
    void Serve(const std::string& address = "127.0.0.1") {
        options_.address = address;
        server_.reset(new Server(options_, listener_));
        std::string error;
        ASSERT_TRUE(server_->Listen(&error)) << error;
        server_->Start();
        port_ = server_->Port();
    }
    void TearDown() override {
        if (server_) server_->Stop();
    }
    std::string HostLine() const { return "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n"; }

    ServerOptions options_;
    Listener listener_;
    std::unique_ptr<Server> server_;
    unsigned short port_ = 0;
};

TEST_F(LiveLimits, ABurstOfUpgradesOpensNoMorePagesThanTheLimit) {
    options_.maxPages = 3;
    Serve();
    // Every request is on its way before the server answers any (from as many connections as
    // one address may have waiting).
    std::vector<std::unique_ptr<Raw>> clients;
    for (size_t i = 0; i < kMaxIdlePerAddress; ++i) clients.emplace_back(new Raw(port_));
    for (auto& c : clients) c->Write(Upgrade(port_));
    int opened = 0, refused = 0;
    for (auto& c : clients) {
        const std::string reply = c->Read(5s, nullptr, "\r\n\r\n");
        opened += reply.compare(0, 12, "HTTP/1.1 101") == 0;
        refused += reply.compare(0, 12, "HTTP/1.1 503") == 0;
    }
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(refused, 5);
    ASSERT_TRUE(listener_.WaitFor([this] { return listener_.joined == 3; }));
    EXPECT_EQ(server_->Pages(), 3u);
}

TEST_F(LiveLimits, AnInputSentWithTheHandshakeIsKept) {
    Serve();
    Raw page(port_);
    page.Write(Upgrade(port_) + TextFrame("key K") + TextFrame("key L"));
    ASSERT_TRUE(listener_.WaitFor([this] { return listener_.inputs.size() >= 2; }));
    EXPECT_EQ(listener_.inputs, (std::vector<std::string>{"key K", "key L"}));
}

TEST_F(LiveLimits, PagesOpenedTooFastAreTurnedAway) {
    options_.maxPages = 64;
    Serve();
    int opened = 0;
    std::string refusal;
    for (int i = 0; i < 25; ++i) {
        Raw page(port_);
        page.Write(Upgrade(port_));
        const std::string reply = page.Read(5s, nullptr, "\r\n\r\n");
        if (reply.compare(0, 12, "HTTP/1.1 101") == 0) ++opened;
        if (reply.compare(0, 12, "HTTP/1.1 429") == 0) refusal = reply;
    }
    // A burst of twice the rate; the few that came back while it ran, at most one or two.
    EXPECT_GE(opened, 2 * kOpensPerSecond);
    EXPECT_LE(opened, 2 * kOpensPerSecond + 3);
    EXPECT_NE(refusal.find("too many pages opened: at most 10 a second from one address"),
              std::string::npos)
        << refusal;
}

// Connections that send nothing: each address holds a few, and a normal request gets through
// however many there are; one that has not finished its request is closed soon.
TEST_F(LiveLimits, IdleConnectionsLockNoOneOut) {
    if (!SecondLoopback()) GTEST_SKIP() << "this machine does not send from 127.0.0.2";
    options_.requestTimeout = 500ms;
    Serve();
    std::vector<std::unique_ptr<Raw>> idle;
    for (int i = 0; i < 70; ++i) idle.emplace_back(new Raw(port_, "127.0.0.2"));
    for (int i = 0; i < 20; ++i) idle.emplace_back(new Raw(port_));
    for (const char* from : {"127.0.0.1", "127.0.0.2"}) {
        Raw normal(port_, from);
        normal.Write("GET / HTTP/1.1\r\n" + HostLine() + "\r\n");
        EXPECT_EQ(normal.Read(2s, nullptr, "\r\n\r\n").compare(0, 12, "HTTP/1.1 200"), 0) << from;
    }
    const auto notices = listener_.Notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[0].find("connections from 127.0.0.2 that send no request are closed: at "
                              "most 8 may wait at once"),
              std::string::npos)
        << notices[0];

    // Half a request, then nothing: closed once the time for a request is out.
    Raw slow(port_);
    slow.Write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    bool closed = false;
    const auto sent = Clock::now();
    slow.Read(3s, &closed);
    EXPECT_TRUE(closed);
    EXPECT_LT(Clock::now() - sent, 2s);
}

TEST_F(LiveLimits, ARefusedMethodHonoursConnectionClose) {
    Serve();
    Raw client(port_);
    client.Write("POST / HTTP/1.1\r\n" + HostLine() +
                 "Connection: close\r\nContent-Length: 0\r\n\r\n");
    bool closed = false;
    const std::string reply = client.Read(3s, &closed);
    EXPECT_EQ(reply.compare(0, 12, "HTTP/1.1 405"), 0) << reply;
    EXPECT_TRUE(closed) << "the connection stayed open";
}

// A page that sends and never reads: what waits for it is bounded by bytes, each error reply's
// keeping counted, and error replies beyond a few are dropped.
TEST_F(LiveLimits, APageThatNeverReadsHoldsLittle) {
    Serve();
    namespace websocket = boost::beast::websocket;
    net::io_context ioc;
    websocket::stream<tcp::socket> ws(ioc);
    ws.next_layer().open(tcp::v4());
    ws.next_layer().set_option(net::socket_base::receive_buffer_size(4096));
    ws.next_layer().connect({net::ip::make_address("127.0.0.1"), port_});
    ws.handshake("127.0.0.1:" + std::to_string(port_), "/live");
    // Far more replies than the sockets between the two take.
    // Empty binary messages as a client frames them, a thousand to a write.
    std::string empties;
    for (int i = 0; i < 1000; ++i) empties += std::string("\x82\x80\0\0\0\0", 6);
    for (int i = 0; i < 40; ++i) net::write(ws.next_layer(), net::buffer(empties));
    ws.text(true);
    ws.write(net::buffer(std::string("key K")));
    ASSERT_TRUE(listener_.WaitFor([this] { return !listener_.inputs.empty(); }, 30s));
    EXPECT_LE(server_->Queued(), kMaxQueuedErrors * (kQueuedOverhead + 256));

    boost::beast::flat_buffer buffer;
    ws.read(buffer);
    EXPECT_NE(boost::beast::buffers_to_string(buffer.data()).find("inputs are text messages"),
              std::string::npos);
    boost::system::error_code ignored;
    ws.next_layer().close(ignored);
    ASSERT_TRUE(listener_.WaitFor([this] { return listener_.left > 0; }));
    EXPECT_EQ(server_->Queued(), 0u);
}

// A page that has fallen too far behind and neither reads nor closes loses its place soon.
TEST_F(LiveLimits, APageClosedForFallingBehindIsFreedPromptly) {
    options_.maxQueued = 8u << 20;
    Serve();
    net::io_context ioc;
    boost::beast::websocket::stream<tcp::socket> ws(ioc);
    ws.next_layer().open(tcp::v4());
    ws.next_layer().set_option(net::socket_base::receive_buffer_size(4096));
    ws.next_layer().connect({net::ip::make_address("127.0.0.1"), port_});
    ws.handshake("127.0.0.1:" + std::to_string(port_), "/live");
    ASSERT_TRUE(listener_.WaitFor([this] { return listener_.joined > 0; }));
    const auto pages = [this] { return server_->Pages(); };
    ASSERT_EQ(pages(), 1u);
    server_->Admit(1, std::make_shared<const std::string>(std::string(6u << 20, 'a')));
    server_->Broadcast(std::make_shared<const std::string>(std::string(3u << 20, 'b')), true);
    const auto asked = Clock::now();
    ASSERT_TRUE(listener_.WaitFor([this] { return listener_.left > 0; }, 10s));
    EXPECT_LT(Clock::now() - asked, 4s);
    EXPECT_EQ(pages(), 0u);
    EXPECT_EQ(server_->Queued(), 0u);
}

TEST_F(LiveLimits, TextThatIsNotUtf8ClosesWith1007) {
    Serve();
    PageClient page(port_);
    page.Send("key \xff\xfe");
    EXPECT_EQ(page.ClosedWith(), 1007);
}

// On every address, a request must name the machine as the machine knows itself, or as
// --allow-host adds; the IPv4-mapped loopback address is this machine only.
TEST_F(LiveLimits, OnEveryAddressOnlyTheMachinesOwnNamesAreAnswered) {
    options_.allowedHosts = {"proxy.example"};
    Serve("0.0.0.0");
    EXPECT_FALSE(server_->OnlyThisMachine());
    const std::string port = ":" + std::to_string(port_);
    const struct {
        std::string host;
        int status;
    } cases[] = {
        {"127.0.0.1" + port, 200},
        {"LOCALHOST" + port, 200},
        {net::ip::host_name() + port, 200},
        {"proxy.example" + port, 200},
        {"evil.example" + port, 400},
        {"127.0.0.1:1", 400},
        {"proxy.example", 400},
        {"", 400},
    };
    for (const auto& c : cases) {
        Raw client(port_);
        client.Write("GET / HTTP/1.1\r\nHost: " + c.host + "\r\nConnection: close\r\n\r\n");
        const std::string reply = client.Read(3s);
        EXPECT_EQ(reply.compare(0, 12, "HTTP/1.1 " + std::to_string(c.status)), 0)
            << c.host << ": " << reply.substr(0, 60);
    }
}

TEST(LiveListen, TheMappedLoopbackAddressIsThisMachineOnly) {
    Listener listener;
    for (const char* address : {"::ffff:127.0.0.1", "127.0.0.1"}) {
        ServerOptions options;
        options.address = address;
        Server server(options, listener);
        std::string error;
        if (!server.Listen(&error)) GTEST_SKIP() << error;  // a machine without IPv6
        EXPECT_TRUE(server.OnlyThisMachine()) << address;
    }
}

#if defined(__linux__)
// Out of file descriptors, the server waits and tries again, said once, and serves the
// connection that waited once it can.
TEST_F(LiveLimits, OutOfDescriptorsTheServerBacksOffAndSaysSo) {
    Serve();
    Raw client(0);  // its socket made before the descriptors run out
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<int> held;
    const int probe = open("/dev/null", O_RDONLY);
    ASSERT_GE(probe, 0);
    close(probe);
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(probe + 32);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) held.push_back(fd);
    client.Connect(port_);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    std::this_thread::sleep_for(500ms);
    getrusage(RUSAGE_SELF, &after);
    const auto cpu = [](const rusage& r) {
        return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 +
               (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
    };
    const double busy = cpu(after) - cpu(before);
    for (int fd : held) close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_LT(busy, 250) << "ms of processor time in 500 ms: the accept loop spins";
    const auto notices = listener_.Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("cannot accept a connection"), std::string::npos) << notices[0];
    client.Write("GET / HTTP/1.1\r\n" + HostLine() + "\r\n");
    EXPECT_EQ(client.Read(3s, nullptr, "\r\n\r\n").compare(0, 12, "HTTP/1.1 200"), 0);
}
#endif

// serve: a client that opens and closes pages as fast as it can, while a page watches a world
// with a large mesh to send each new page. The world keeps its steps and stops at once.
class MeshedServeTest : public ServeTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            kestrex::test::WriteText(root_.path() + "/Meshes/Big.msh", test::StripMesh(40000)));
        Start("BEGIN_SHIPS\nM1:Meshed\nEND\nEND_SHIPS\n");
    }
};

int StepOf(const Message& m) {
    return std::atoi(m.data.c_str() + m.data.find("\"step\":") + 7);
}

TEST_F(MeshedServeTest, OpeningPagesAsFastAsPossibleHoldsUpNeitherTheWorldNorTheStop) {
    PageClient watcher(port_);
    const auto status = [](const Message& m) { return m.Text("\"type\":\"status\""); };
    auto first = watcher.Next(status);
    ASSERT_TRUE(first);
    // Opens and closes pages until told, for 4 s at most.
    std::atomic<bool> enough{false};
    std::atomic<int> attempts{0};
    std::thread flood([&] {
        const auto until = Clock::now() + 4s;
        while (!enough && Clock::now() < until && attempts < 8000) {
            ++attempts;
            try {
                PageClient page(port_);
            } catch (const boost::system::system_error&) {
            }
        }
    });
    std::this_thread::sleep_for(1500ms);
    watcher.Take();
    auto last = watcher.Next(status);
    ASSERT_TRUE(last);
    const double wall = std::chrono::duration<double>(last->when - first->when).count();
    const double steps = StepOf(*last) - StepOf(*first);
    EXPECT_GT(steps, 0.8 * wall / 0.02) << attempts << " attempts";
    // The thread sanitizer's world steps several times slower: a moment behind there is its
    // own, not the flood's (it kept its steps all the same, as above).
    if (kestrex::test::kSlowdown == 1) {
        EXPECT_TRUE(last->Text("\"behind\":false")) << last->data;
    }
    // Stopped while the flood goes on.
    const auto asked = Clock::now();
    EXPECT_EQ(Stop(), 0);
    EXPECT_LT(Clock::now() - asked, 1s * kestrex::test::kSlowdown);
    enough = true;
    flood.join();
}

TEST(ServePacing, AStepThePacerCannotHoldIsRefusedWithTheReason) {
    kestrex::test::TempRoot root;
    for (double dt : {1e10, 1e300}) {
        ServeOptions options;
        options.run.scenario = root.path() + "/none.scn";
        options.run.dt = dt;
        std::ostringstream out, err;
        EXPECT_EQ(Serve(options, out, err), runner::kExitUsage);
        EXPECT_NE(err.str().find("cannot be paced in real time: at most 1000000 s"),
                  std::string::npos)
            << err.str();
    }
}

}  // namespace
}  // namespace live
