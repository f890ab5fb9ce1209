#include "sim/live/server.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "sim/live/input.h"
#include "sim/runner/text.h"

namespace live {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// An HTTP request's headers, and the time a connection may take to send them.
const size_t kMaxHeader = 8192;
const std::chrono::seconds kRequestTimeout{30};
// Connections of any kind at once; beyond, a new one is closed straight away.
const size_t kMaxConnections = 64;
// How long Stop waits for the pages to take their closing message.
const std::chrono::milliseconds kCloseGrace{300};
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
    bool HostAllowed(const std::string& host) const;
    void Register(const std::shared_ptr<PageSession>& page);
    void Unregister(uint64_t id);

    ServerOptions options;
    PageListener& listener;
    net::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    std::thread thread;
    unsigned short port = 0;
    bool anyHost = false;
    std::set<std::string> hosts;  // Host header values accepted, in lower case
    std::map<uint64_t, std::shared_ptr<PageSession>> pages;
    std::set<std::shared_ptr<HttpSession>> requests;
    uint64_t nextPage = 1;
    size_t connections = 0;
    bool stopping = false;
    std::atomic<size_t> pageCount{0};
};

// One page's socket: what it sends is read as inputs, what the world sends it is queued.
class PageSession : public std::enable_shared_from_this<PageSession> {
public:
    PageSession(Server::Impl& server, tcp::socket socket, uint64_t id, std::string peer)
        : server_(server), ws_(std::move(socket)), id_(id), peer_(std::move(peer)) {
        tokens_ = 2.0 * server_.options.inputsPerSecond;
        refilled_ = std::chrono::steady_clock::now();
    }

    uint64_t Id() const { return id_; }

    void Open(http::request<http::string_body> request) {
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(http::field::server, kServerName); }));
        ws_.read_message_max(kMaxFrameMessage);
        auto self = shared_from_this();
        ws_.async_accept(request, [self](beast::error_code ec) {
            if (ec) return self->Gone();
            self->server_.Register(self);
            self->open_ = true;
            self->server_.listener.Joined(self->id_, self->peer_);
            self->Read();
        });
    }

    void Enqueue(std::shared_ptr<const std::string> bytes, bool binary, bool admitted) {
        if (closing_ || (admitted && !admitted_)) return;
        if (queued_ + bytes->size() > server_.options.maxQueued) {
            return Close(websocket::close_code::policy_error,
                         "this page fell too far behind the world; reload it");
        }
        queued_ += bytes->size();
        queue_.emplace_back(std::move(bytes), binary);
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
        queue_.clear();
        queued_ = 0;
        closeReason_ = websocket::close_reason(code, reason);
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
        // A bucket of tokens refilled at the page's rate: a burst may use what a quiet while
        // saved, up to twice the rate.
        const auto now = std::chrono::steady_clock::now();
        const double rate = server_.options.inputsPerSecond;
        tokens_ = std::min(2.0 * rate,
                           tokens_ + rate * std::chrono::duration<double>(now - refilled_).count());
        refilled_ = now;
        if (tokens_ < 1) {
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
        tokens_ -= 1;
        server_.listener.Received(id_, message_);
    }

    void Reply(const std::string& reason, const std::string& input) {
        Enqueue(std::make_shared<const std::string>(ErrorMessage(reason, input)), false, false);
    }

    void Write() {
        if (queue_.empty()) return;
        writing_ = true;
        auto self = shared_from_this();
        // The write holds its bytes until it ends: a close empties the queue meanwhile.
        auto bytes = queue_.front().first;
        ws_.binary(queue_.front().second);
        ws_.async_write(net::buffer(*bytes),
                        [self, bytes](beast::error_code ec, size_t) { self->OnWrite(ec); });
    }

    void OnWrite(beast::error_code ec) {
        writing_ = false;
        if (ec) return Gone();
        if (closing_) return SendClose();
        queued_ -= queue_.front().first->size();
        queue_.pop_front();
        Write();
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
        queue_.clear();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        if (server_.connections > 0) --server_.connections;
        if (open_) {
            server_.Unregister(id_);
            server_.listener.Left(id_);
        }
    }

    Server::Impl& server_;
    websocket::stream<beast::tcp_stream> ws_;
    uint64_t id_;
    std::string peer_;
    beast::flat_buffer buffer_;
    std::string message_;
    size_t messageSize_ = 0;
    std::deque<std::pair<std::shared_ptr<const std::string>, bool>> queue_;
    size_t queued_ = 0;
    bool open_ = false, admitted_ = false, writing_ = false, closing_ = false, gone_ = false;
    websocket::close_reason closeReason_;
    double tokens_;
    std::chrono::steady_clock::time_point refilled_, dropReported_{};
    size_t dropped_ = 0;
};

// A plain HTTP connection: the page, or the upgrade of its socket.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(Server::Impl& server, tcp::socket socket, std::string peer)
        : server_(server), stream_(std::move(socket)), peer_(std::move(peer)) {}

    void Read() {
        parser_.emplace();
        parser_->header_limit(kMaxHeader);
        parser_->body_limit(kMaxInputSize);
        stream_.expires_after(kRequestTimeout);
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
        if (!server_.HostAllowed(host)) {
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
            if (server_.pageCount >= server_.options.maxPages || server_.stopping) {
                return Respond(http::status::service_unavailable, "text/plain",
                               "too many pages are watching\n", true);
            }
            stream_.expires_never();
            auto page = std::make_shared<PageSession>(server_, stream_.release_socket(),
                                                      server_.nextPage++, peer_);
            // The connection is the page's now, and so is its place in the count.
            server_.requests.erase(shared_from_this());
            page->Open(std::move(request));
            return;
        }
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            return Respond(http::status::method_not_allowed, "text/plain", "GET only\n", false);
        }
        const bool head = request.method() == http::verb::head;
        const bool keepAlive = request.keep_alive();
        if (target == "/" || target == "/index.html") {
            return Respond(http::status::ok, "text/html; charset=utf-8", server_.options.page,
                           !keepAlive, head);
        }
        if (target == "/favicon.ico") {
            return Respond(http::status::no_content, "", "", !keepAlive, head);
        }
        Respond(http::status::not_found, "text/plain", "not found\n", !keepAlive, head);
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
    std::string peer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
};

void Server::Impl::Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (!stopping) Accept();
            return;
        }
        beast::error_code ignored;
        // What the world sends is small and wanted at once: no waiting to fill a segment.
        socket.set_option(tcp::no_delay(true), ignored);
        const tcp::endpoint remote = socket.remote_endpoint(ignored);
        std::string peer = remote.address().to_string() + ":" + std::to_string(remote.port());
        if (connections >= kMaxConnections) {
            socket.close(ignored);
        } else {
            ++connections;
            auto session = std::make_shared<HttpSession>(*this, std::move(socket), peer);
            requests.insert(session);
            session->Read();
        }
        Accept();
    });
}

bool Server::Impl::HostAllowed(const std::string& host) const {
    return anyHost || hosts.count(Lower(host)) > 0;
}

void Server::Impl::Register(const std::shared_ptr<PageSession>& page) {
    pages[page->Id()] = page;
    pageCount = pages.size();
}

void Server::Impl::Unregister(uint64_t id) {
    pages.erase(id);
    pageCount = pages.size();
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
    const std::string port = ":" + std::to_string(impl_->port);
    impl_->anyHost = address.is_unspecified();
    impl_->hosts = {"127.0.0.1" + port, "localhost" + port, "[::1]" + port, Lower(host) + port};
    return true;
}

unsigned short Server::Port() const {
    return impl_->port;
}

bool Server::OnlyThisMachine() const {
    beast::error_code ec;
    return impl_->acceptor.local_endpoint(ec).address().is_loopback() && !ec;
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

}  // namespace live
