// A page's socket as the tests and benchmarks of the live server open it: a WebSocket client on
// Boost.Beast whose messages are read on a thread of its own and kept for the test to take.
//
//   live::test::PageClient page(port);
//   page.Send("key K");
//   auto error = page.Next([](const auto& m) { return m.Text("\"type\":\"error\""); });
#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace live {
namespace test {

struct Message {
    bool binary = false;
    std::string data;
    std::chrono::steady_clock::time_point when;
    // A text message holding `part`.
    bool Text(const std::string& part) const {
        return !binary && data.find(part) != std::string::npos;
    }
};

class PageClient {
public:
    // Opens ws://127.0.0.1:PORT/live; `origin` is sent as the page's origin when not empty.
    // Throws when the server turns the socket away.
    explicit PageClient(unsigned short port, const std::string& origin = "",
                        const std::string& host = "")
        : ws_(ioc_) {
        namespace net = boost::asio;
        net::ip::tcp::resolver resolver(ioc_);
        net::connect(ws_.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
        ws_.next_layer().set_option(net::ip::tcp::no_delay(true));
        ws_.set_option(boost::beast::websocket::stream_base::decorator(
            [origin](boost::beast::websocket::request_type& req) {
                if (!origin.empty()) req.set(boost::beast::http::field::origin, origin);
            }));
        ws_.read_message_max(64u << 20);
        ws_.handshake(host.empty() ? "127.0.0.1:" + std::to_string(port) : host, "/live");
        Read();
        thread_ = std::thread([this] { ioc_.run(); });
    }
    ~PageClient() { Close(); }

    void Send(const std::string& text, bool binary = false) {
        boost::asio::post(ioc_, [this, text, binary] {
            boost::beast::error_code ec;
            ws_.binary(binary);
            ws_.write(boost::asio::buffer(text), ec);
        });
    }

    // The first message kept (and those before it dropped) that `accept` takes, waiting up to
    // `timeout` for it; none when the socket closed or the time ran out.
    std::optional<Message> Next(const std::function<bool(const Message&)>& accept,
                                std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            while (!messages_.empty()) {
                Message m = std::move(messages_.front());
                messages_.pop_front();
                if (accept(m)) return m;
            }
            if (closed_ || cv_.wait_until(lock, until) == std::cv_status::timeout) {
                if (messages_.empty()) return std::nullopt;
            }
        }
    }

    // Every message kept so far, taken.
    std::deque<Message> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::deque<Message> all;
        all.swap(messages_);
        return all;
    }

    // Every binary message so far, one after the other (a page's stream is one recording).
    std::string Recording() {
        std::lock_guard<std::mutex> lock(mutex_);
        return recording_;
    }

    // Waits until the server has closed the socket; its close code, or -1.
    int ClosedWith(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait_for(lock, timeout, [this] { return closed_; });
        return closed_ ? closeCode_ : -1;
    }

    void Close() {
        if (!thread_.joinable()) return;
        boost::asio::post(ioc_, [this] {
            boost::beast::error_code ec;
            if (ws_.is_open()) ws_.close(boost::beast::websocket::close_code::normal, ec);
            ioc_.stop();
        });
        thread_.join();
    }

private:
    void Read() {
        ws_.async_read(buffer_, [this](boost::beast::error_code ec, size_t) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (ec) {
                closed_ = true;
                closeCode_ = ws_.reason().code;
                cv_.notify_all();
                return;
            }
            Message m{!ws_.got_text(), boost::beast::buffers_to_string(buffer_.data()),
                      std::chrono::steady_clock::now()};
            if (m.binary) recording_ += m.data;
            messages_.push_back(std::move(m));
            buffer_.consume(buffer_.size());
            cv_.notify_all();
            Read();
        });
    }

    boost::asio::io_context ioc_;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
    boost::beast::flat_buffer buffer_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Message> messages_;
    std::string recording_;
    bool closed_ = false;
    int closeCode_ = -1;
};

}  // namespace test
}  // namespace live
