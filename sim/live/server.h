// The live page's server: HTTP for the page itself and a WebSocket per page that watches,
// on Boost.Beast, all on one thread of its own. The world's thread talks to it only through
// calls that hand data over and return at once, so that no page can hold up a step.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace live {

struct ServerOptions {
    std::string address = "127.0.0.1";
    unsigned short port = 0;  // 0: a free port, which Port() then tells
    std::string page;         // the HTML served at /
    size_t maxPages = 16;     // sockets open at once; more are turned away
    // What may wait to be sent to one page before it counts as gone: a page that cannot keep
    // up with the world is closed rather than let it hold memory without end.
    size_t maxQueued = 64u << 20;
    // Inputs a page may send per second (in bursts of up to twice as many); more are dropped.
    int inputsPerSecond = 100;
    // Names besides the machine's own that a request may give as its Host (lower case, no
    // port): the names a proxy or another machine reaches this one by.
    std::vector<std::string> allowedHosts;
    // How long a connection may take to send a whole request; then it is closed.
    std::chrono::milliseconds requestTimeout{5000};
};

// What one address may hold: connections that have not finished a request (beyond, its
// oldest is closed), and page sockets it may open per second (in bursts of up to twice as
// many; beyond, 429). All addresses together may open kOpensPerSecondAll a second.
const size_t kMaxIdlePerAddress = 8;
const int kOpensPerSecond = 10;
const int kOpensPerSecondAll = 50;
// Error replies that may wait to be sent to one page; more are dropped, and said so once the
// page has taken them.
const size_t kMaxQueuedErrors = 16;
// What a message waiting to be sent counts beside its bytes: what keeping it costs.
const size_t kQueuedOverhead = 256;

// Messages a page may send; a longer one is answered with an error and read no further, one
// beyond kMaxFrameMessage closes its socket (WebSocket status 1009).
const size_t kMaxFrameMessage = 1u << 20;

// What the world's side hears from the server, called on the server's thread.
class PageListener {
public:
    virtual ~PageListener() = default;
    // A page opened its socket; it gets nothing until Admit.
    virtual void Joined(uint64_t page, const std::string& peer) = 0;
    virtual void Left(uint64_t page) = 0;
    // A text message of at most kMaxInputSize bytes (sim/live/input.h), within the page's
    // rate.
    virtual void Received(uint64_t page, const std::string& text) = 0;
    // Something the server had to do that whoever runs it should know (a line without its
    // end), said once for each cause.
    virtual void Notice(const std::string&) {}
};

class Server {
public:
    Server(const ServerOptions& options, PageListener& listener);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds the address and port; false with the reason.
    bool Listen(std::string* error);
    unsigned short Port() const;
    // The address is a loopback one (also as an IPv4-mapped IPv6 address): no other machine
    // can reach the server.
    bool OnlyThisMachine() const;
    // Serves on a thread of its own until Stop, which closes every socket (status 1001, "the
    // server stops") and returns once the thread has ended.
    void Start();
    void Stop();

    // Any thread; none waits on the network.
    // The page gets `first` (the world as it stands), then every broadcast after it.
    void Admit(uint64_t page, std::shared_ptr<const std::string> first);
    void Broadcast(std::shared_ptr<const std::string> bytes, bool binary);
    void Send(uint64_t page, std::shared_ptr<const std::string> bytes, bool binary);
    size_t Pages() const;
    // The bytes waiting to be sent to all pages, with kQueuedOverhead for each message.
    size_t Queued() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// An address as a URL names its host: an IPv6 one in brackets ("[::1]").
std::string UrlHost(const std::string& address);

// An error for a page: {"type":"error","error":REASON,"input":INPUT}, INPUT quoted as sent (at
// most its first 80 bytes).
std::string ErrorMessage(const std::string& reason, const std::string& input);

}  // namespace live
