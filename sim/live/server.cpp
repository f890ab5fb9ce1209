#include "sim/live/server.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/host_name.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <utility>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "sim/live/bucket.h"
#include "sim/live/input.h"
#include "sim/runner/text.h"

namespace live {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// An HTTP request's headers.
const size_t kMaxHeader = 8192;
// Connections of any kind at once; beyond, the oldest that has not finished a request is
// closed, or when there is none, the new one.
const size_t kMaxConnections = 64;
// How long Stop waits for the pages to take their closing message.
const std::chrono::milliseconds kCloseGrace{300};
// How long a page that is being closed has to take its closing message before its
// connection is cut: one that reads nothing holds nothing for long.
const std::chrono::seconds kCloseTimeout{2};
// How long the server waits before it accepts again when it cannot (out of file
// descriptors, say).
const std::chrono::milliseconds kAcceptBackoff{100};
// Addresses whose open rate is kept; beyond, those that have not opened for a while go.
const size_t kMaxRatedAddresses = 1024;
// What the socket's handshake can hold (its read buffer, 1536 bytes in Beast): the upgrade
// request as it needs it (some 200 bytes), and what the page sent after it.
const size_t kMaxHandshake = 1536;
// A page that floods is told so at most this often.
const std::chrono::seconds kDropReport{1};
// How much of an input an error quotes.
const size_t kQuoted = 80;

const char kServerName[] = "kestrex-sim";

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

}  // namespace

std::string UrlHost(const std::string& address) {
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

std::string ErrorMessage(const std::string& reason, const std::string& input) {
    return "{\"type\":\"error\",\"error\":" + runner::JsonQuote(reason) +
           ",\"input\":" + runner::JsonQuote(input.substr(0, kQuoted)) + "}";
}

class PageSession;
class HttpSession;

struct Server::Impl {
    Impl(const ServerOptions& o, PageListener& l) : options(o), listener(l) {}

    // Server thread only, from here on.
    void Accept();
    void Accepted(tcp::socket socket);
    // Closes the connection of `address` (of any, when empty) that has waited longest for a
    // request; false when there is none.
    bool CloseOldestIdle(const std::string& address);
    bool HostAllowed(const std::string& host, const net::ip::address& local) const;
    bool MayOpen(const std::string& address);
    void Register(const std::shared_ptr<PageSession>& page);
    void Unregister(uint64_t id);
    // Says `text` once for `cause`.
    void NoticeOnce(const std::string& cause, const std::string& text);

    ServerOptions options;
    PageListener& listener;
    net::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    std::thread thread;
    unsigned short port = 0;
    bool anyAddress = false;      // listening on every address of the machine
    std::set<std::string> names;  // Host names accepted on any connection, in lower case
    std::map<uint64_t, std::shared_ptr<PageSession>> pages;
    std::set<std::shared_ptr<HttpSession>> requests;
    uint64_t nextPage = 1;
    size_t connections = 0;
    size_t upgrading = 0;  // page sockets between their upgrade and the end of its handshake
    bool stopping = false;
    std::atomic<size_t> pageCount{0};
    std::atomic<size_t> queued{0};
    std::map<std::string, Bucket> opens;  // by address
    Bucket allOpens{kOpensPerSecondAll, kOpensPerSecondAll, Bucket::Clock::now()};
    std::set<std::string> noticed;
    net::steady_timer acceptRetry{ioc};
};

// One page's socket: what it sends is read as inputs, what the world sends it is queued.
class PageSession : public std::enable_shared_from_this<PageSession> {
public:
    PageSession(Server::Impl& server, tcp::socket socket, uint64_t id, std::string peer)
        : server_(server),
          ws_(std::move(socket)),
          id_(id),
          peer_(std::move(peer)),
          inputs_(server.options.inputsPerSecond, 2.0 * server.options.inputsPerSecond,
                  std::chrono::steady_clock::now()),
          closeTimer_(server.ioc) {}

    uint64_t Id() const { return id_; }

    // `handshake` is the upgrade request as the socket reads it, followed by whatever the
    // page sent after it in the same breath (its first inputs, perhaps), which is read as
    // the page's messages. The page holds a place among the pages from now on.
    void Open(const std::string& handshake) {
        ++server_.upgrading;
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(http::field::server, kServerName); }));
        ws_.read_message_max(kMaxFrameMessage);
        auto self = shared_from_this();
        ws_.async_accept(net::buffer(handshake), [self](beast::error_code ec) {
            --self->server_.upgrading;
            if (ec) return self->Gone();
            self->server_.Register(self);
            self->open_ = true;
            self->server_.listener.Joined(self->id_, self->peer_);
            self->Read();
        });
    }

    void Enqueue(std::shared_ptr<const std::string> bytes, bool binary, bool admitted,
                 bool error = false) {
        if (closing_ || (admitted && !admitted_)) return;
        const size_t cost = bytes->size() + kQueuedOverhead;
        if (queued_ + cost > server_.options.maxQueued) {
            return Close(websocket::close_code::policy_error,
                         "this page fell too far behind the world; reload it");
        }
        Count(cost);
        if (error) ++errors_;
        queue_.push_back({std::move(bytes), binary, error});
        if (!writing_) Write();
    }

    void Admit(std::shared_ptr<const std::string> first) {
        if (admitted_) return;
        admitted_ = true;
        Enqueue(std::move(first), true, true);
    }

    void Close(websocket::close_code code, const std::string& reason) {
        if (closing_) return;
        closing_ = true;
        Empty();
        closeReason_ = websocket::close_reason(code, reason);
        // A page that does not take its closing message loses its connection all the same.
        auto self = shared_from_this();
        closeTimer_.expires_after(kCloseTimeout);
        closeTimer_.async_wait([self](beast::error_code ec) {
            if (!ec) self->Gone();
        });
        if (!writing_) SendClose();
    }

private:
    void Read() {
        auto self = shared_from_this();
        ws_.async_read_some(buffer_, kMaxInputSize + 1,
                            [self](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec) return Gone();
        const size_t size = buffer_.size();
        messageSize_ += size;
        // What an input can be is kept; of a longer message, its start, which the error quotes.
        if (message_.size() < kMaxInputSize) {
            message_.append(static_cast<const char*>(buffer_.data().data()),
                            std::min(size, kMaxInputSize - message_.size()));
        }
        buffer_.consume(size);
        if (ws_.is_message_done()) {
            Handle();
            message_.clear();
            messageSize_ = 0;
        }
        if (!closing_) Read();
    }

    // A whole message, whose kind the socket tells until the next one begins.
    void Handle() {
        if (!ws_.got_text()) {
            return Reply("inputs are text messages; a binary message is not read", "");
        }
        if (messageSize_ > kMaxInputSize) {
            return Reply("input too long: " + std::to_string(messageSize_) + " bytes, at most " +
                             std::to_string(kMaxInputSize),
                         message_);
        }
        const auto now = std::chrono::steady_clock::now();
        if (!inputs_.Take(now)) {
            ++dropped_;
            if (now - dropReported_ >= kDropReport) {
                dropReported_ = now;
                Reply("too many inputs: at most " +
                          std::to_string(server_.options.inputsPerSecond) + " a second; " +
                          std::to_string(dropped_) + " dropped so far",
                      message_);
            }
            return;
        }
        server_.listener.Received(id_, message_);
    }

    // An error for this page alone. A page that sends faster than it reads its errors has
    // the rest dropped, and is told how many once it has caught up.
    void Reply(const std::string& reason, const std::string& input) {
        if (errors_ >= kMaxQueuedErrors) {
            ++unsaid_;
            return;
        }
        if (unsaid_ > 0 && errors_ == 0) {
            const std::string dropped =
                std::to_string(unsaid_) +
                " error replies dropped: this page sent faster than it read them";
            unsaid_ = 0;
            Enqueue(std::make_shared<const std::string>(ErrorMessage(dropped, "")), false, false,
                    true);
        }
        Enqueue(std::make_shared<const std::string>(ErrorMessage(reason, input)), false, false,
                true);
    }

    void Write() {
        if (queue_.empty()) return;
        writing_ = true;
        auto self = shared_from_this();
        // The write holds its bytes until it ends: a close empties the queue meanwhile.
        auto bytes = queue_.front().bytes;
        ws_.binary(queue_.front().binary);
        ws_.async_write(net::buffer(*bytes),
                        [self, bytes](beast::error_code ec, size_t) { self->OnWrite(ec); });
    }

    void OnWrite(beast::error_code ec) {
        writing_ = false;
        if (ec) return Gone();
        if (closing_) return SendClose();
        Uncount(queue_.front().bytes->size() + kQueuedOverhead);
        if (queue_.front().error) --errors_;
        queue_.pop_front();
        Write();
    }

    void Count(size_t bytes) {
        queued_ += bytes;
        server_.queued += bytes;
    }
    void Uncount(size_t bytes) {
        queued_ -= bytes;
        server_.queued -= bytes;
    }
    // Drops what waits to be sent, its memory with it.
    void Empty() {
        Uncount(queued_);
        std::deque<Outgoing>().swap(queue_);
        errors_ = 0;
    }

    void SendClose() {
        if (!open_) return;
        auto self = shared_from_this();
        writing_ = true;
        ws_.async_close(closeReason_, [self](beast::error_code) {
            self->writing_ = false;
            self->Gone();
        });
    }

    // The socket is finished with, from whichever side.
    void Gone() {
        if (gone_) return;
        gone_ = true;
        closing_ = true;
        Empty();
        closeTimer_.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        if (server_.connections > 0) --server_.connections;
        if (open_) {
            server_.Unregister(id_);
            server_.listener.Left(id_);
        }
    }

    struct Outgoing {
        std::shared_ptr<const std::string> bytes;
        bool binary, error;
    };

    Server::Impl& server_;
    websocket::stream<beast::tcp_stream> ws_;
    uint64_t id_;
    std::string peer_;
    beast::flat_buffer buffer_;
    std::string message_;
    size_t messageSize_ = 0;
    std::deque<Outgoing> queue_;
    size_t queued_ = 0;  // with kQueuedOverhead for each message
    size_t errors_ = 0;  // error replies in queue_
    size_t unsaid_ = 0;  // error replies dropped and not yet told of
    bool open_ = false, admitted_ = false, writing_ = false, closing_ = false, gone_ = false;
    websocket::close_reason closeReason_;
    Bucket inputs_;
    std::chrono::steady_clock::time_point dropReported_{};
    size_t dropped_ = 0;
    net::steady_timer closeTimer_;
};

// A plain HTTP connection: the page, or the upgrade of its socket.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(Server::Impl& server, tcp::socket socket, std::string address, std::string peer,
                net::ip::address local)
        : server_(server),
          stream_(std::move(socket)),
          address_(std::move(address)),
          peer_(std::move(peer)),
          local_(local) {}

    const std::string& Address() const { return address_; }
    // Waiting for a request (or the rest of one), since when.
    bool Idle() const { return idle_; }
    std::chrono::steady_clock::time_point IdleSince() const { return idleSince_; }

    void Read() {
        idle_ = true;
        idleSince_ = std::chrono::steady_clock::now();
        parser_.emplace();
        parser_->header_limit(kMaxHeader);
        parser_->body_limit(kMaxInputSize);
        stream_.expires_after(server_.options.requestTimeout);
        auto self = shared_from_this();
        http::async_read(stream_, buffer_, *parser_,
                         [self](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

    void Close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

private:
    void OnRead(beast::error_code ec) {
        idle_ = false;
        if (ec) {
            if (ec != http::error::end_of_stream && ec != net::error::operation_aborted &&
                ec != beast::error::timeout && ec != net::error::eof) {
                Respond(http::status::bad_request, "text/plain", "bad request\n", true);
            } else {
                Done();
            }
            return;
        }
        http::request<http::string_body> request = parser_->release();
        const std::string host(request[http::field::host]);
        if (!server_.HostAllowed(host, local_)) {
            return Respond(http::status::bad_request, "text/plain",
                           "unknown host: this server answers on its own address only\n", true);
        }
        const std::string target(request.target());
        if (websocket::is_upgrade(request)) {
            if (target != "/live") {
                return Respond(http::status::not_found, "text/plain", "no socket here\n", true);
            }
            // A page of another site may not drive the world: a browser names the page's
            // origin, and it must be this server's own.
            const auto origin = request.find(http::field::origin);
            if (origin != request.end() &&
                Lower(std::string(origin->value())) != "http://" + Lower(host)) {
                return Respond(http::status::forbidden, "text/plain",
                               "pages of other origins may not connect\n", true);
            }
            // Pages whose handshake is under way hold their place: a burst of upgrades opens
            // no more pages than the limit.
            if (server_.pages.size() + server_.upgrading >= server_.options.maxPages ||
                server_.stopping) {
                return Respond(http::status::service_unavailable, "text/plain",
                               "too many pages are watching\n", true);
            }
            if (!server_.MayOpen(address_)) {
                return Respond(http::status::too_many_requests, "text/plain",
                               "too many pages opened: at most " + std::to_string(kOpensPerSecond) +
                                   " a second from one address\n",
                               true);
            }
            std::string handshake = Handshake(request);
            if (handshake.size() > kMaxHandshake) {
                return Respond(http::status::bad_request, "text/plain",
                               "too much sent before the socket opened\n", true);
            }
            stream_.expires_never();
            auto page = std::make_shared<PageSession>(server_, stream_.release_socket(),
                                                      server_.nextPage++, peer_);
            // The connection is the page's now, and so is its place in the count.
            server_.requests.erase(shared_from_this());
            page->Open(handshake);
            return;
        }
        const bool keepAlive = request.keep_alive();
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            return Respond(http::status::method_not_allowed, "text/plain", "GET only\n",
                           !keepAlive);
        }
        const bool head = request.method() == http::verb::head;
        if (target == "/" || target == "/index.html") {
            return Respond(http::status::ok, "text/html; charset=utf-8", server_.options.page,
                           !keepAlive, head);
        }
        if (target == "/favicon.ico") {
            return Respond(http::status::no_content, "", "", !keepAlive, head);
        }
        Respond(http::status::not_found, "text/plain", "not found\n", !keepAlive, head);
    }

    // The upgrade request again, as the socket's handshake reads it (what it needs of the
    // request only, so that it fits the socket's buffer), and then what the page sent after it.
    std::string Handshake(const http::request<http::string_body>& request) const {
        http::request<http::empty_body> upgrade(http::verb::get, request.target(), 11);
        for (const http::field f :
             {http::field::host, http::field::upgrade, http::field::connection,
              http::field::sec_websocket_key, http::field::sec_websocket_version}) {
            const auto it = request.find(f);
            if (it != request.end()) upgrade.set(f, it->value());
        }
        std::ostringstream text;
        text << upgrade;
        std::string handshake = text.str();
        handshake.append(static_cast<const char*>(buffer_.data().data()), buffer_.size());
        return handshake;
    }

    void Respond(http::status status, const char* type, const std::string& body, bool close,
                 bool head = false) {
        auto response = std::make_shared<http::response<http::string_body>>(status, 11);
        response->set(http::field::server, kServerName);
        if (*type) response->set(http::field::content_type, type);
        response->set(http::field::cache_control, "no-store");
        response->set("X-Content-Type-Options", "nosniff");
        response->set("X-Frame-Options", "DENY");
        response->keep_alive(!close);
        response->body() = head ? std::string() : body;
        response->prepare_payload();
        if (head) response->content_length(body.size());
        auto self = shared_from_this();
        http::async_write(stream_, *response,
                          [self, response, close](beast::error_code ec, size_t) {
                              if (ec || close) return self->Done();
                              self->Read();
                          });
    }

    void Done() {
        Close();
        if (server_.requests.erase(shared_from_this()) && server_.connections > 0) {
            --server_.connections;
        }
    }

    Server::Impl& server_;
    beast::tcp_stream stream_;
    std::string address_, peer_;
    net::ip::address local_;  // where the connection came in
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    bool idle_ = false;
    std::chrono::steady_clock::time_point idleSince_;
};

void Server::Impl::Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (stopping || ec == net::error::operation_aborted) return;
        if (!ec) {
            Accepted(std::move(socket));
            return Accept();
        }
        // Out of file descriptors, say: the connection waits in the backlog, and the server
        // tries again a little later rather than at once and for ever.
        const bool exhausted = ec == net::error::no_descriptors || ec.value() == ENFILE ||
                               ec == net::error::no_buffer_space || ec == net::error::no_memory;
        NoticeOnce(exhausted ? "descriptors" : "accept",
                   std::string("cannot accept a connection (") + ec.message() +
                       "): new connections wait until it can");
        acceptRetry.expires_after(kAcceptBackoff);
        acceptRetry.async_wait([this](beast::error_code waited) {
            if (!waited && !stopping) Accept();
        });
    });
}

void Server::Impl::Accepted(tcp::socket socket) {
    beast::error_code ignored;
    // What the world sends is small and wanted at once: no waiting to fill a segment.
    socket.set_option(tcp::no_delay(true), ignored);
    const tcp::endpoint remote = socket.remote_endpoint(ignored);
    const net::ip::address local = socket.local_endpoint(ignored).address();
    std::string address = remote.address().to_string();
    std::string peer = address + ":" + std::to_string(remote.port());
    // Connections that send no request hold nothing for long: the oldest of this address
    // makes way, then, when the server is full, the oldest of any.
    size_t idle = 0;
    for (const auto& request : requests) idle += request->Idle() && request->Address() == address;
    if (idle >= kMaxIdlePerAddress && CloseOldestIdle(address)) {
        NoticeOnce("idle " + address, "connections from " + address +
                                          " that send no request are closed: at most " +
                                          std::to_string(kMaxIdlePerAddress) + " may wait at once");
    }
    if (connections >= kMaxConnections && !CloseOldestIdle("")) {
        NoticeOnce("full", "connections turned away: " + std::to_string(kMaxConnections) +
                               " are open at once, every one busy");
        socket.close(ignored);
        return;
    }
    ++connections;
    auto session =
        std::make_shared<HttpSession>(*this, std::move(socket), address, std::move(peer), local);
    requests.insert(session);
    session->Read();
}

bool Server::Impl::CloseOldestIdle(const std::string& address) {
    std::shared_ptr<HttpSession> oldest;
    for (const auto& request : requests) {
        if (!request->Idle() || (!address.empty() && request->Address() != address)) continue;
        if (!oldest || request->IdleSince() < oldest->IdleSince()) oldest = request;
    }
    if (!oldest) return false;
    requests.erase(oldest);
    --connections;
    oldest->Close();
    return true;
}

bool Server::Impl::HostAllowed(const std::string& host, const net::ip::address& local) const {
    // NAME:PORT, or NAME alone when the port is the default one.
    const std::string ours = std::to_string(port);
    std::string name = Lower(host);
    const size_t colon = name.rfind(':');
    if (colon != std::string::npos && name.find(']', colon) == std::string::npos) {
        if (name.compare(colon + 1, std::string::npos, ours) != 0) return false;
        name.resize(colon);
    } else if (port != 80) {
        return false;
    }
    if (names.count(name)) return true;
    // On every address, the one this connection came in on is the machine's own.
    if (!anyAddress) return false;
    if (name == UrlHost(local.to_string())) return true;
    return local.is_v6() && local.to_v6().is_v4_mapped() &&
           name == net::ip::make_address_v4(net::ip::v4_mapped, local.to_v6()).to_string();
}

bool Server::Impl::MayOpen(const std::string& address) {
    const auto now = Bucket::Clock::now();
    if (opens.size() >= kMaxRatedAddresses) {
        for (auto it = opens.begin(); it != opens.end();) {
            it = it->second.Full(now) ? opens.erase(it) : std::next(it);
        }
    }
    auto it = opens.find(address);
    if (it == opens.end()) {
        if (opens.size() >= kMaxRatedAddresses) return false;
        it = opens.emplace(address, Bucket(kOpensPerSecond, 2.0 * kOpensPerSecond, now)).first;
    }
    return it->second.Take(now) && allOpens.Take(now);
}

void Server::Impl::NoticeOnce(const std::string& cause, const std::string& text) {
    if (noticed.size() >= kMaxRatedAddresses || !noticed.insert(cause).second) return;
    listener.Notice(text);
}

void Server::Impl::Register(const std::shared_ptr<PageSession>& page) {
    pages[page->Id()] = page;
    pageCount = pages.size();
}

void Server::Impl::Unregister(uint64_t id) {
    pages.erase(id);
    pageCount = pages.size();
#if defined(__GLIBC__)
    // What the page's queue held goes back to the system, not only to the allocator (pages
    // close at most some 50 times a second, which the open limits see to).
    malloc_trim(0);
#endif
}

Server::Server(const ServerOptions& options, PageListener& listener)
    : impl_(new Impl(options, listener)) {}

Server::~Server() {
    Stop();
}

bool Server::Listen(std::string* error) {
    beast::error_code ec;
    const net::ip::address address = net::ip::make_address(impl_->options.address, ec);
    if (ec) {
        *error = "bad address " + impl_->options.address +
                 " (expected an IP address such as "
                 "127.0.0.1 or ::1)";
        return false;
    }
    const tcp::endpoint endpoint(address, impl_->options.port);
    const std::string host = UrlHost(address.to_string());
    const std::string where = host + ":" + std::to_string(impl_->options.port);
    auto fail = [&](const char* what) {
        *error = std::string("cannot ") + what + " " + where + ": " + ec.message();
        impl_->acceptor.close(ec);
        return false;
    };
    impl_->acceptor.open(endpoint.protocol(), ec);
    if (ec) return fail("open a socket for");
    impl_->acceptor.set_option(net::socket_base::reuse_address(true), ec);
    impl_->acceptor.bind(endpoint, ec);
    if (ec) return fail("listen on");
    impl_->acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) return fail("listen on");
    impl_->port = impl_->acceptor.local_endpoint().port();
    impl_->anyAddress = address.is_unspecified();
    impl_->names = {"127.0.0.1", "localhost", "[::1]"};
    if (impl_->anyAddress) {
        const std::string machine = net::ip::host_name(ec);
        if (!ec && !machine.empty()) impl_->names.insert(Lower(machine));
    } else {
        impl_->names.insert(Lower(host));
    }
    for (const std::string& name : impl_->options.allowedHosts) impl_->names.insert(Lower(name));
    return true;
}

unsigned short Server::Port() const {
    return impl_->port;
}

bool Server::OnlyThisMachine() const {
    beast::error_code ec;
    const net::ip::address address = impl_->acceptor.local_endpoint(ec).address();
    if (ec) return false;
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6()).is_loopback();
    }
    return address.is_loopback();
}

void Server::Start() {
    Impl* impl = impl_.get();
    net::post(impl->ioc, [impl] { impl->Accept(); });
    impl->thread = std::thread([impl] { impl->ioc.run(); });
}

void Server::Stop() {
    Impl* impl = impl_.get();
    if (!impl->thread.joinable()) return;
    auto timer = std::make_shared<net::steady_timer>(impl->ioc);
    net::post(impl->ioc, [impl, timer] {
        impl->stopping = true;
        beast::error_code ignored;
        impl->acceptor.close(ignored);
        impl->acceptRetry.cancel();
        for (const auto& request : std::set<std::shared_ptr<HttpSession>>(impl->requests)) {
            request->Close();
        }
        for (const auto& page : std::map<uint64_t, std::shared_ptr<PageSession>>(impl->pages)) {
            page.second->Close(websocket::close_code::going_away, "the server stops");
        }
        timer->expires_after(kCloseGrace);
        timer->async_wait([impl](beast::error_code) { impl->ioc.stop(); });
    });
    impl->thread.join();
    impl->pages.clear();
    impl->requests.clear();
}

void Server::Admit(uint64_t page, std::shared_ptr<const std::string> first) {
    Impl* impl = impl_.get();
    net::post(impl->ioc, [impl, page, first] {
        auto it = impl->pages.find(page);
        if (it != impl->pages.end()) it->second->Admit(first);
    });
}

void Server::Broadcast(std::shared_ptr<const std::string> bytes, bool binary) {
    Impl* impl = impl_.get();
    net::post(impl->ioc, [impl, bytes, binary] {
        for (const auto& page : impl->pages) page.second->Enqueue(bytes, binary, true);
    });
}

void Server::Send(uint64_t page, std::shared_ptr<const std::string> bytes, bool binary) {
    Impl* impl = impl_.get();
    net::post(impl->ioc, [impl, page, bytes, binary] {
        auto it = impl->pages.find(page);
        if (it != impl->pages.end()) it->second->Enqueue(bytes, binary, false);
    });
}

size_t Server::Pages() const {
    return impl_->pageCount;
}

size_t Server::Queued() const {
    return impl_->queued;
}

}  // namespace live
