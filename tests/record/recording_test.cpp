// The recording of a run, written by kestrex-sim run --record: it leaves the output as it is,
// and read back frame by frame it gives every vessel's pose and animation states exactly as the
// world held them at each step. A small vessel class of the test's own moves and animates.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "host/host.h"
#include "sim/record/encoder.h"
#include "sim/record/pipe.h"
#include "sim/record/reader.h"
#include "sim/record/recorder.h"
#include "sim/runner/run.h"
#include "tests/support/file_text.h"
#include "tests/support/host_fixture.h"

namespace {

// A turret with a gun on it and a beam on the gun, as a vehicle has them; key T turns the
// turret a little every step, key G raises the gun; key M adds an animation later, which gives
// the vessel a new definition, and key C a component to the gun (another vessel of the class
// keeps its three); key X lowers the empty mass, as a crew member leaving does.
class Turner : public VESSEL2 {
public:
    Turner(OBJHANDLE h, int fmodel) : VESSEL2(h, fmodel) {
        turret_ = CreateAnimation(0);
        gun_ = CreateAnimation(0);
        ANIMATIONCOMPONENT_HANDLE t = AddAnimationComponent(turret_, 0, 1, &turretRot_);
        ANIMATIONCOMPONENT_HANDLE g = AddAnimationComponent(gun_, 0, 0.5, &gunRot_, t);
        AddAnimationComponent(gun_, 0.5, 1, &beamShift_, g);
    }
    void clbkSetClassCaps(FILEHANDLE) override {
        SetEmptyMass(100);
        SetSize(4);
        SetTouchdownPoints(_V(0, -1, 1), _V(-1, -1, -1), _V(1, -1, -1));
        AddMesh(oapiLoadMeshGlobal("Tiny"));
    }
    int clbkConsumeBufferedKey(DWORD key, bool down, char*) override {
        if (!down) return 0;
        if (key == OAPI_KEY_T) turning_ = !turning_;
        if (key == OAPI_KEY_G) gun_state_ = 0.75;
        if (key == OAPI_KEY_M) CreateAnimation(0.25);
        if (key == OAPI_KEY_C) AddAnimationComponent(gun_, 0, 1, &extraShift_);
        if (key == OAPI_KEY_X) SetEmptyMass(80);
        return 1;
    }
    void clbkPostStep(double, double, double) override {
        if (turning_) turret_state_ += 0.01;
        SetAnimation(turret_, turret_state_);
        SetAnimation(gun_, gun_state_);
    }

private:
    UINT turretGroups_[2] = {1, 2};
    UINT gunGroups_[1] = {3};
    UINT beamGroups_[1] = {4};
    MGROUP_ROTATE turretRot_{0, turretGroups_, 2, _V(0, 1, -0.5), _V(0, 1, 0), 6.2831853f};
    MGROUP_ROTATE gunRot_{0, gunGroups_, 1, _V(0, 1.5, -0.5), _V(1, 0, 0), -0.87266463f};
    MGROUP_TRANSLATE beamShift_{0, beamGroups_, 1, _V(0, 0, 2)};
    MGROUP_TRANSLATE extraShift_{0, beamGroups_, 1, _V(0.125, 0, 0)};
    UINT turret_, gun_;
    bool turning_ = false;
    double turret_state_ = 0, gun_state_ = 0;
};

VESSEL* TurnerInit(OBJHANDLE h, int fmodel) {
    return new Turner(h, fmodel);
}
void TurnerExit(VESSEL* v) {
    delete static_cast<Turner*>(v);
}

const char* kTinyMesh =
    "MSHX1\nGROUPS 5\nGEOM 0 0\n"
    "LABEL turret\nMATERIAL 0.5 0.25 1\nGEOM 3 1\n0 1 0 0 1 0\n1 1 0 0 1 0\n0 1 1 0 1 0\n0 2 1\n"
    "GEOM 0 0\nGEOM 0 0\nMATERIAL 1 0 0 glow\nGEOM 0 0\n";

const char* kScenario =
    "BEGIN_SHIPS\nA:Turner\n  STATUS Landed\n  POS 0 0\nEND\n"
    "B:Turner\n  STATUS Landed\n  POS 10 5\n  HEADING 30\nEND\nEND_SHIPS\n";

const char* kScript =
    "0.1 key T\n"
    "0.3 key G\n"
    "0.5 place B A 3 0 4\n"
    "0.7 key M\n"
    "0.9 key X\n"
    "1.0 delete B\n"
    "1.2 create B Turner A 0 0 8\n"
    "1.4 focus B\n"
    "1.45 throttle  main   0.5\n"
    "1.5 state A\n";

// The world's pose of every vessel at every moment, taken beside the recorder.
class Watcher : public runner::RunObserver {
public:
    struct Seen {
        std::string name;
        sim::VesselPose pose;
    };
    void Moment(long long step, sim::World& world) override {
        std::vector<Seen>& at = moments[step];
        for (size_t i = 0; i < world.VesselCount(); ++i) {
            Seen s;
            OBJHANDLE h = world.VesselAt(i);
            s.name = world.State(h).name;
            sim::ReadVesselPose(h, &s.pose);
            at.push_back(s);
        }
    }
    std::map<long long, std::vector<Seen>> moments;
};

class RecordingTest : public ::testing::Test {
protected:
    std::string File(const std::string& name, const std::string& text) {
        const std::string path = root_.path() + "/" + name;
        EXPECT_TRUE(kestrex::test::WriteText(path, text)) << path;
        return path;
    }
    int RunIt(bool record, std::string* out, runner::RunObserver* watcher = nullptr,
              double until = 0, const char* script = kScript) {
        runner::RunOptions options;
        options.hasUntil = until > 0;
        options.until = until;
        options.scenario = File("test.scn", kScenario);
        options.script = File("test.script", script);
        options.root = root_.path();
        options.dt = 0.05;
        options.classes = {{"Turner", TurnerInit, TurnerExit}};
        record::RecorderSettings recording;
        recording.path = root_.path() + "/run.kxr";
        std::unique_ptr<record::Recorder> recorder;
        if (record) {
            recorder.reset(new record::Recorder(recording));
            options.observers.push_back(recorder.get());
        }
        if (watcher) options.observers.push_back(watcher);
        std::ostringstream o, e;
        const int status = runner::Run(options, o, e);
        *out = o.str();
        err_ = e.str();
        return status;
    }
    std::string Recording() { return kestrex::test::ReadText(root_.path() + "/run.kxr"); }
    void SetUp() override {
        std::filesystem::create_directories(root_.path() + "/Meshes");
        File("Meshes/Tiny.msh", kTinyMesh);
    }

    kestrex::test::TempRoot root_;
    std::string err_;
};

TEST_F(RecordingTest, LeavesTheOutputAsItIs) {
    std::string plain, recorded;
    ASSERT_EQ(RunIt(false, &plain), 0) << err_;
    ASSERT_EQ(RunIt(true, &recorded), 0) << err_;
    EXPECT_EQ(plain, recorded);
    EXPECT_EQ(err_, "");
}

// A mesh the recording cannot take is drawn as a box, and the run says why.
TEST_F(RecordingTest, AMeshItCannotTakeIsWarnedOf) {
    struct Case {
        const char* what;
        bool folder;
        const char* warning;
    };
    for (const Case& c : {Case{"not a mesh file", false, "mesh Tiny: "},
                          Case{"a folder", true, "mesh Tiny: cannot read it: "}}) {
        SCOPED_TRACE(c.what);
        const std::string mesh = root_.path() + "/Meshes/Tiny.msh";
        std::filesystem::remove_all(mesh);
        if (c.folder) {
            std::filesystem::create_directories(mesh);
        } else {
            File("Meshes/Tiny.msh", "this is no mesh\n");
        }
        std::string out;
        ASSERT_EQ(RunIt(true, &out), 0) << err_;
        EXPECT_NE(err_.find(c.warning), std::string::npos) << err_;
        EXPECT_NE(err_.find("; it is drawn as a box"), std::string::npos) << err_;
    }
}

// A mesh that is not in the root at all the host warns of; the recording adds nothing to it.
TEST_F(RecordingTest, AMissingMeshIsWarnedOfOnceWithOrWithoutIt) {
    std::filesystem::remove(root_.path() + "/Meshes/Tiny.msh");
    std::string out;
    ASSERT_EQ(RunIt(false, &out), 0) << err_;
    const std::string plain = err_;
    EXPECT_NE(plain.find("Tiny"), std::string::npos) << plain;
    ASSERT_EQ(RunIt(true, &out), 0) << err_;
    EXPECT_EQ(err_, plain);
}

// A file's recording is encoded and written on a thread of its own, in pieces; a live page's
// stream is encoded in place, record by record. Both are the same bytes, over a run long enough
// for many pieces.
TEST_F(RecordingTest, AFileHoldsTheBytesOfAStream) {
    std::string streamed;
    record::RecorderSettings settings;
    settings.root = root_.path();
    settings.dt = 0.05;
    settings.scenario = "test.scn";
    settings.script = "test.script";
    settings.stream = &streamed;
    record::Recorder stream(settings);
    std::string why;
    ASSERT_TRUE(stream.Open(&why)) << why;
    std::string out;
    ASSERT_EQ(RunIt(true, &out, &stream, 3000), 0) << err_;
    const std::string bytes = Recording();
    EXPECT_GT(bytes.size(), 1u << 19);  // some pieces of 256 KiB of messages
    EXPECT_TRUE(bytes == streamed)
        << bytes.size() << " bytes in the file, " << streamed.size() << " in the stream";
}

// A recording written over an old file holds its own bytes and nothing of the old file's, be the
// old one longer, as short as a byte or empty.
TEST_F(RecordingTest, WrittenOverAnOldFileItHoldsOnlyItsOwnBytes) {
    std::string out;
    ASSERT_EQ(RunIt(true, &out), 0) << err_;
    const std::string fresh = Recording();
    ASSERT_GT(fresh.size(), 8u);
    for (const std::string& old : {std::string(1 << 20, 'x'), std::string("x"), std::string()}) {
        SCOPED_TRACE(old.size());
        File("run.kxr", old);
        ASSERT_EQ(RunIt(true, &out), 0) << err_;
        EXPECT_TRUE(Recording() == fresh)
            << Recording().size() << " bytes, " << fresh.size() << " when written anew";
    }
}

// A sound's message names its vessel by handle: the encoder makes its record with the id it was
// told, and none for a vessel it was not told of (or no longer records), nor for a wave below 1.
TEST(Encoder, GivesASoundTheIdOfItsVesselsHandle) {
    int a = 0, b = 0;  // two handles
    const OBJHANDLE first = reinterpret_cast<OBJHANDLE>(&a),
                    second = reinterpret_cast<OBJHANDLE>(&b);
    const auto sound = [](OBJHANDLE vessel, int wave, int volume) {
        sim::SoundReport r;
        r.vessel = vessel;
        r.wave = wave;
        r.action = sim::SoundReport::Level;
        r.volume = volume;
        return r;
    };
    record::Bytes m;
    record::Messages::Vessel(&m, first, 7);
    record::Messages::Sound(&m, 1, sound(first, 2, 100));
    record::Messages::Sound(&m, 1, sound(second, 2, 101));  // not recorded
    record::Messages::Sound(&m, 1, sound(first, 0, 102));   // no wave
    record::Messages::Vessel(&m, second, 8);
    record::Messages::Sound(&m, 2, sound(second, 3, 103));
    record::Messages::Forget(&m, first, 7);
    record::Messages::Sound(&m, 3, sound(first, 2, 104));  // gone
    std::string stream;
    record::Encoder encoder;
    encoder.ToStream(&stream);
    encoder.Take(m);
    std::vector<record::RecordView> records;
    bool complete = false;
    std::string error;
    ASSERT_TRUE(record::SplitRecords(stream, &records, &complete, &error)) << error;
    std::vector<std::string> heard;
    for (const record::RecordView& r : records) {
        record::SoundEvent e;
        if (r.kind == record::kSound && record::DecodeSound(r, &e)) {
            heard.push_back(std::to_string(e.step) + " id " + std::to_string(e.id) + " wave " +
                            std::to_string(e.wave) + " vol " + std::to_string(e.volume));
        }
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"1 id 7 wave 2 vol 100", "2 id 8 wave 3 vol 103"}));
}

#if !defined(_WIN32)
// A file that takes no bytes (a full disk) is known from the first piece the encoder takes, with
// the system's reason, while the run goes on; the run says so once and ends with status 2.
TEST(Encoder, AFullDiskIsKnownAtTheFirstPiece) {
    record::Encoder encoder;
    encoder.ToFile("/dev/full");
    std::string why;
    EXPECT_FALSE(encoder.Failed(&why));
    encoder.Take(record::Bytes());
    ASSERT_TRUE(encoder.Failed(&why));
    EXPECT_EQ(why, "No space left on device");
    EXPECT_FALSE(encoder.Finish());
}

TEST_F(RecordingTest, ARecordingOntoAFullDiskIsSaidOnceWithTheReason) {
    runner::RunOptions options;
    options.scenario = File("test.scn", kScenario);
    options.script = File("test.script", kScript);
    options.root = root_.path();
    options.classes = {{"Turner", TurnerInit, TurnerExit}};
    record::RecorderSettings settings;
    settings.path = "/dev/full";
    record::Recorder recorder(settings);
    options.observers.push_back(&recorder);
    std::ostringstream out, err;
    EXPECT_EQ(runner::Run(options, out, err), 2);
    EXPECT_EQ(err.str(),
              "kestrex-sim: cannot write the recording /dev/full: No space left on device\n");
    EXPECT_NE(out.str().find("1.500 state "), std::string::npos);  // the run went on
}
#endif

// Recorders that share a cache make each mesh's record once: the second of two runs is recorded
// as the first was, though the mesh file has since been spoilt, and nothing is warned of.
TEST_F(RecordingTest, RecordersSharingACacheReadEachMeshOnce) {
    auto assets = std::make_shared<record::AssetCache>();
    std::string streams[2];
    for (std::string& streamed : streams) {
        record::RecorderSettings settings;
        settings.root = root_.path();
        settings.dt = 0.05;
        settings.stream = &streamed;
        settings.assets = assets;
        std::ostringstream warnings;
        settings.warnings = &warnings;
        record::Recorder stream(settings);
        std::string why, out;
        ASSERT_TRUE(stream.Open(&why)) << why;
        ASSERT_EQ(RunIt(false, &out, &stream, 1), 0) << err_;
        EXPECT_EQ(warnings.str(), "");
        File("Meshes/Tiny.msh", "this is no mesh\n");
    }
    EXPECT_EQ(assets->meshes.count("Tiny"), 1u);
    EXPECT_GT(streams[0].size(), 0u);
    EXPECT_TRUE(streams[0] == streams[1]) << streams[0].size() << " and " << streams[1].size();
}

// Vessels of a class share the text of their components while they have the same ones: a
// vessel given another component is defined with it, and the others, new ones too, without.
TEST_F(RecordingTest, EachVesselIsDefinedWithItsOwnComponents) {
    std::string out;
    ASSERT_EQ(RunIt(true, &out, nullptr, 0,
                    "0.1 key C\n0.3 delete B\n0.4 create B Turner A 0 0 8\n0.6 end\n"),
              0)
        << err_;
    std::vector<record::RecordView> records;
    bool complete = false;
    std::string error;
    const std::string bytes = Recording();
    ASSERT_TRUE(record::SplitRecords(bytes, &records, &complete, &error)) << error;
    // The last definition of each name, and how many of its components shift by 0.125.
    std::map<std::string, std::string> last;
    for (const record::RecordView& r : records) {
        if (r.kind != record::kVessel) continue;
        const std::string json(r.data, r.size);
        const size_t n = json.find("\"name\":\"") + 8;
        last[json.substr(n, json.find('"', n) - n)] = json;
    }
    const auto count = [](const std::string& json, const std::string& what) {
        size_t k = 0;
        for (size_t at = json.find(what); at != std::string::npos; at = json.find(what, at + 1)) {
            ++k;
        }
        return k;
    };
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(count(last["A"], "\"animation\":"), 4u) << last["A"];
    EXPECT_EQ(count(last["A"], "\"shift\":[0.125,0,0]"), 1u) << last["A"];
    EXPECT_EQ(count(last["B"], "\"animation\":"), 3u) << last["B"];
    EXPECT_EQ(count(last["B"], "0.125"), 0u) << last["B"];
}

TEST(Pipe, TakesEveryPieceInOrderAndGivesStorageBack) {
    std::string taken;
    record::Pipe pipe([&](const record::Bytes& piece) { taken += piece.Data(); });
    record::Bytes piece;
    std::string sent;
    for (int i = 0; i < 1000; ++i) {
        const std::string text = std::to_string(i) + ",";
        piece.Raw(text);
        sent += text;
        if (i % 7 == 0) {
            pipe.Send(&piece);
            EXPECT_EQ(piece.Size(), 0u);
        }
    }
    pipe.Send(&piece);
    EXPECT_EQ(piece.Size(), 0u);
    pipe.Close();
    EXPECT_EQ(taken, sent);
}

// The thread's quiet moments (for writing the file) come only once every piece sent is taken:
// with the first piece held up until two more are sent, the first quiet moment has all three.
// Closing while the thread has a piece in hand: that piece is finished first, the rest follow in
// order, and the pieces are never taken on two threads at once.
TEST(Pipe, ClosesAfterThePieceInHandWithTheRestInOrder) {
    std::mutex mutex;
    std::condition_variable changed;
    bool inHand = false, go = false;
    std::atomic<int> inside{0}, together{0};
    std::string taken;
    record::Pipe pipe([&](const record::Bytes& piece) {
        if (inside.fetch_add(1) > 0) ++together;
        {
            std::unique_lock<std::mutex> lock(mutex);
            inHand = true;
            changed.notify_all();
            changed.wait(lock, [&] { return go; });
        }
        taken += piece.Data();
        inside.fetch_sub(1);
    });
    record::Bytes piece;
    for (const char* text : {"a", "b", "c", "d"}) {
        piece.Raw(text);
        pipe.Send(&piece);
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return inHand; }));
    }
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard<std::mutex> lock(mutex);
        go = true;
        changed.notify_all();
    });
    pipe.Close();
    release.join();
    EXPECT_EQ(taken, "abcd");
    EXPECT_EQ(together.load(), 0);
}

TEST(Pipe, IsQuietOnlyWithNothingLeftToTake) {
    std::mutex mutex;
    std::condition_variable changed;
    bool go = false;
    std::string taken;
    std::vector<std::string> quiet;  // what had been taken at each quiet moment
    record::Pipe pipe(
        [&](const record::Bytes& piece) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return go; });
            taken += piece.Data();
        },
        record::Pipe::kPieceSize,
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            quiet.push_back(taken);
            changed.notify_all();
        });
    record::Bytes piece;
    for (const char* text : {"a", "b", "c"}) {
        piece.Raw(text);
        pipe.Send(&piece);
    }
    std::unique_lock<std::mutex> lock(mutex);
    go = true;
    changed.notify_all();
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return !quiet.empty(); }));
    EXPECT_EQ(quiet, std::vector<std::string>{"abc"});
    lock.unlock();
    pipe.Close();
    EXPECT_EQ(taken, "abc");
}

TEST_F(RecordingTest, FramesGiveTheWorldsPoseAtEveryStep) {
    Watcher watcher;
    std::string out;
    ASSERT_EQ(RunIt(true, &out, &watcher), 0) << err_;
    const std::string bytes = Recording();
    record::RecordingSummary summary;
    std::string error;
    ASSERT_TRUE(record::CheckRecording(bytes, &summary, &error)) << error;
    EXPECT_TRUE(summary.ended);
    std::vector<record::RecordView> records;
    bool complete = false;
    ASSERT_TRUE(record::SplitRecords(bytes, &records, &complete, &error));

    // Replays the records: names by id from the vessel records, then the frames' changes.
    struct Replayed {
        std::string name;
        bool live = true;
        double pos[3] = {0, 0, 0};
        float q[4] = {0, 0, 0, 1};
        std::vector<double> animations;
        float mass = 0, emptyMass = 0;
    };
    std::map<uint64_t, Replayed> vessels;
    // Frames are read in order, each once: a frame's values are predicted from the ones before.
    record::FrameDecoder decoder(summary.version);
    std::map<size_t, record::Frame> frames;  // by record
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].kind == record::kFrame) {
            ASSERT_TRUE(decoder.Decode(records[i], &frames[i]));
        }
    }
    size_t next = 0;
    for (const auto& [step, seen] : watcher.moments) {
        for (; next < records.size(); ++next) {
            const record::RecordView& r = records[next];
            const std::string json(r.data, r.size);
            if (r.kind == record::kFrame) {
                const record::Frame& frame = frames[next];
                if (static_cast<long long>(frame.step) > step) break;
                for (const record::FrameEntry& e : frame.entries) {
                    Replayed& v = vessels[e.id];
                    if (e.mask & record::kFramePosition) std::copy(e.pos, e.pos + 3, v.pos);
                    if (e.mask & record::kFrameAttitude) std::copy(e.attitude, e.attitude + 4, v.q);
                    for (const auto& [index, state] : e.animations) {
                        if (v.animations.size() <= index) v.animations.resize(index + 1);
                        v.animations[index] = state;
                    }
                    if (e.mask & record::kFrameMass) {
                        v.mass = e.mass;
                        v.emptyMass = e.emptyMass;
                    }
                }
            } else if (r.kind == record::kVessel || r.kind == record::kGone) {
                const size_t at = json.find("\"step\":");
                if (std::stoll(json.substr(at + 7)) > step) break;
                const uint64_t id = std::stoull(json.substr(json.find("\"id\":") + 5));
                if (r.kind == record::kGone) {
                    vessels[id].live = false;
                } else {
                    const size_t n = json.find("\"name\":\"") + 8;
                    vessels[id].name = json.substr(n, json.find('"', n) - n);
                }
            }
        }
        std::vector<const Replayed*> live;
        for (const auto& [id, v] : vessels) {
            if (v.live) live.push_back(&v);
        }
        ASSERT_EQ(live.size(), seen.size()) << "step " << step;
        for (size_t i = 0; i < seen.size(); ++i) {
            const Replayed& v = *live[i];
            const sim::VesselPose& p = seen[i].pose;
            SCOPED_TRACE("step " + std::to_string(step) + " vessel " + seen[i].name);
            EXPECT_EQ(v.name, seen[i].name);
            EXPECT_EQ(v.pos[0], p.pos.x);
            EXPECT_EQ(v.pos[1], p.pos.y);
            EXPECT_EQ(v.pos[2], p.pos.z);
            EXPECT_EQ(v.animations, p.animations);
            EXPECT_EQ(v.emptyMass, static_cast<float>(p.emptyMass));
            // The quaternion turns the forward axis as the attitude matrix does.
            const double x = v.q[0], y = v.q[1], z = v.q[2], w = v.q[3];
            EXPECT_NEAR(2 * (x * z + w * y), p.rot.m13, 1e-6);
            EXPECT_NEAR(2 * (y * z - w * x), p.rot.m23, 1e-6);
            EXPECT_NEAR(1 - 2 * (x * x + y * y), p.rot.m33, 1e-6);
        }
    }
}

// Definitions, deletions, focus and crew as their records say them.
TEST_F(RecordingTest, RecordsTheVesselsLifeAndItsDefinitions) {
    std::string out;
    ASSERT_EQ(RunIt(true, &out), 0) << err_;
    const std::string bytes = Recording();
    std::vector<record::RecordView> records;
    bool complete = false;
    std::string error;
    ASSERT_TRUE(record::SplitRecords(bytes, &records, &complete, &error));
    std::vector<std::string> seen;
    size_t meshes = 0, lines = 0;
    for (const record::RecordView& r : records) {
        const std::string json(r.data, r.size);
        if (r.kind == record::kMesh) ++meshes;
        if (r.kind == record::kLine) ++lines;
        if (r.kind == record::kVessel || r.kind == record::kGone || r.kind == record::kFocus ||
            r.kind == record::kEnd) {
            seen.push_back(json.substr(0, json.find(",\"size\"")));
        }
    }
    EXPECT_EQ(meshes, 1u);  // once, though three vessels use it
    EXPECT_EQ(lines, static_cast<size_t>(std::count(out.begin(), out.end(), '\n')));
    const std::vector<std::string> expected = {
        R"({"step":0,"id":0,"name":"A","class":"Turner")",
        R"({"step":0,"id":1,"name":"B","class":"Turner")",
        R"({"step":0,"id":0})",                              // focus: the first vessel
        R"({"step":14,"id":0,"name":"A","class":"Turner")",  // key M: a third animation
        R"({"step":20,"id":1})",                             // B deleted
        R"({"step":24,"id":2,"name":"B","class":"Turner")",  // a new B, a new id
        R"({"step":28,"id":2})",                             // focus B
        R"({"step":50,"status":0})",
    };
    EXPECT_EQ(seen, expected);

    const auto vessel =
        std::find_if(records.begin(), records.end(),
                     [](const record::RecordView& r) { return r.kind == record::kVessel; });
    ASSERT_NE(vessel, records.end());
    const std::string first(vessel->data, vessel->size);
    EXPECT_NE(first.find(R"("meshes":[{"name":"Tiny","offset":[0,0,0],"visibility":1}])"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find(R"({"animation":1,"state0":0,"state1":0.5,"parent":0,"type":"rotate",)"
                         R"("mesh":0,"groups":[3],"ref":[0,1.5,-0.5],"axis":[1,0,0],)"
                         R"("angle":-0.8726646304130554})"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find(R"({"animation":1,"state0":0.5,"state1":1,"parent":1,)"
                         R"("type":"translate","mesh":0,"groups":[4],"shift":[0,0,2]})"),
              std::string::npos)
        << first;
}

// Each input the script carried out, in its words, at its step and before the lines it set off;
// a listener that knows no such kind is not troubled by it.
TEST_F(RecordingTest, RecordsTheInputsInTheScriptsWords) {
    std::string out;
    ASSERT_EQ(RunIt(true, &out), 0) << err_;
    const std::string bytes = Recording();
    std::vector<record::RecordView> records;
    bool complete = false;
    std::string error;
    ASSERT_TRUE(record::SplitRecords(bytes, &records, &complete, &error));
    std::vector<std::string> inputs;
    for (const record::RecordView& r : records) {
        if (r.kind == record::kInput) inputs.emplace_back(r.data, r.size);
    }
    const std::vector<std::string> expected = {
        R"({"step":2,"input":"key T"})",    R"({"step":6,"input":"key G"})",
        R"({"step":14,"input":"key M"})",   R"({"step":18,"input":"key X"})",
        R"({"step":28,"input":"focus B"})", R"({"step":29,"input":"throttle main 0.5"})",
    };
    EXPECT_EQ(inputs, expected);
    record::RecordingSummary summary;
    EXPECT_TRUE(record::CheckRecording(bytes, &summary, &error)) << error;
}

}  // namespace
