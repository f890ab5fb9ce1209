// serve in the process for the live tests: a world of tiny vessel classes of their own on a
// temporary root, served on a free port, its output lines kept for the test to read.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "sim/live/serve.h"
#include "sim/record/reader.h"
#include "tests/live/page_client.h"
#include "tests/support/file_text.h"
#include "tests/support/host_fixture.h"
#include "tests/support/slowdown.h"

namespace live {
namespace test {

using namespace std::chrono_literals;

// Shows the last key pressed on the debug line, and the count of steps it has seen.
class Probe : public VESSEL2 {
public:
    Probe(OBJHANDLE h, int fmodel) : VESSEL2(h, fmodel) {}
    int clbkConsumeBufferedKey(DWORD key, bool down, char*) override {
        if (down) std::snprintf(oapiDebugString(), OAPI_DEBUG_CAPACITY, "key 0x%02X", key);
        return down ? 1 : 0;
    }
};
inline VESSEL* ProbeInit(OBJHANDLE h, int fmodel) {
    return new Probe(h, fmodel);
}
inline void ProbeExit(VESSEL* v) {
    delete static_cast<Probe*>(v);
}

// A vessel whose every step takes 40 ms of wall time: twice what a 20 ms step allows.
class Slow : public VESSEL2 {
public:
    Slow(OBJHANDLE h, int fmodel) : VESSEL2(h, fmodel) {}
    void clbkPostStep(double, double, double) override { std::this_thread::sleep_for(40ms); }
};
inline VESSEL* SlowInit(OBJHANDLE h, int fmodel) {
    return new Slow(h, fmodel);
}
inline void SlowExit(VESSEL* v) {
    delete static_cast<Slow*>(v);
}

// A vessel drawn with the mesh Big (Meshes/Big.msh), which the test writes.
class Meshed : public VESSEL2 {
public:
    Meshed(OBJHANDLE h, int fmodel) : VESSEL2(h, fmodel) {}
    void clbkSetClassCaps(FILEHANDLE) override { AddMesh(oapiLoadMeshGlobal("Big")); }
};
inline VESSEL* MeshedInit(OBJHANDLE h, int fmodel) {
    return new Meshed(h, fmodel);
}
inline void MeshedExit(VESSEL* v) {
    delete static_cast<Meshed*>(v);
}

// A mesh file of one group of `triangles` triangles, a strip of them.
inline std::string StripMesh(size_t triangles) {
    std::string text = "MSHX1\nGROUPS 1\nGEOM " + std::to_string(triangles + 2) + " " +
                       std::to_string(triangles) + "\n";
    for (size_t i = 0; i < triangles + 2; ++i) {
        text += std::to_string(i / 2) + ".25 " + std::to_string(i % 2) + ".5 0.125 0 0 1\n";
    }
    for (size_t i = 0; i < triangles; ++i) {
        text +=
            std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
    }
    return text;
}

// An output stream that the world's thread writes and the test reads.
class SharedText : public std::streambuf {
public:
    std::string Text() {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    // Waits until the text holds `part`.
    bool WaitFor(const std::string& part, std::chrono::milliseconds timeout = 10s) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            if (Text().find(part) != std::string::npos) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

protected:
    int overflow(int c) override {
        if (c != EOF) {
            std::lock_guard<std::mutex> lock(mutex_);
            text_ += static_cast<char>(c);
        }
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard<std::mutex> lock(mutex_);
        text_.append(s, static_cast<size_t>(n));
        return n;
    }

private:
    std::mutex mutex_;
    std::string text_;
};

inline const char* const kTwoProbes =
    "BEGIN_FOCUS\n  Ship P1\nEND_FOCUS\nBEGIN_SHIPS\nP1:Probe\nEND\nP2:Probe\nEND\nEND_SHIPS\n";

class ServeTest : public ::testing::Test {
protected:
    void SetUp() override { Start(kTwoProbes); }
    // Serves the scenario `text`, with the options as `change` makes them.
    void Start(const std::string& text, const std::function<void(ServeOptions&)>& change = {}) {
        const std::string scenario = root_.path() + "/live.scn";
        ASSERT_TRUE(kestrex::test::WriteText(scenario, text)) << scenario;
        ServeOptions options;
        options.run.scenario = scenario;
        options.run.root = root_.path();
        options.run.classes = {{"Probe", ProbeInit, ProbeExit},
                               {"Slow", SlowInit, SlowExit},
                               {"Meshed", MeshedInit, MeshedExit}};
        options.page = "<!doctype html><title>live</title>";
        options.record = record_;
        if (change) change(options);
        std::promise<unsigned short> ready;
        options.ready = [&ready](unsigned short port, sim::World&) { ready.set_value(port); };
        serving_ = std::async(std::launch::async, [this, options] {
            std::ostream out(&out_), err(&err_);
            return Serve(options, out, err);
        });
        auto port = ready.get_future();
        ASSERT_EQ(port.wait_for(10s), std::future_status::ready) << err_.Text();
        port_ = port.get();
    }
    void TearDown() override { Stop(); }

    int Stop() {
        if (!serving_.valid()) return -1;
        StopServing();
        EXPECT_EQ(serving_.wait_for(1s * kestrex::test::kSlowdown), std::future_status::ready)
            << "serve did not stop";
        return serving_.get();
    }

    // The reply to a plain HTTP request.
    boost::beast::http::response<boost::beast::http::string_body> Get(
        const std::string& target, const std::string& host = "",
        boost::beast::http::verb verb = boost::beast::http::verb::get) {
        namespace http = boost::beast::http;
        boost::asio::io_context ioc;
        boost::asio::ip::tcp::socket socket(ioc);
        boost::asio::ip::tcp::resolver resolver(ioc);
        boost::asio::connect(socket, resolver.resolve("127.0.0.1", std::to_string(port_)));
        http::request<http::empty_body> request(verb, target, 11);
        request.set(http::field::host, host.empty() ? "127.0.0.1:" + std::to_string(port_) : host);
        http::write(socket, request);
        boost::beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        if (verb == http::verb::head) parser.skip(true);
        http::read(socket, buffer, parser);
        return parser.release();
    }

    static bool IsError(const Message& m) { return m.Text("\"type\":\"error\""); }

    // The JSON records of a kind in a recording, as text.
    static std::vector<std::string> Records(const std::string& bytes, record::Kind kind) {
        std::vector<record::RecordView> records;
        bool complete = false;
        std::string error;
        std::vector<std::string> found;
        if (!record::SplitRecords(bytes, &records, &complete, &error)) return found;
        for (const auto& r : records) {
            if (r.kind == kind) found.emplace_back(r.data, r.size);
        }
        return found;
    }

    kestrex::test::TempRoot root_;
    std::string record_ = root_.path() + "/live.kxr";
    SharedText out_, err_;
    std::future<int> serving_;
    unsigned short port_ = 0;
};

}  // namespace test
}  // namespace live
