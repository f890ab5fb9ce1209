// Recordings of both versions: one of version 1 made before version 2 (fixtures/, a KESTREX1
// driving, turning its turret and raising its gun) still reads, and a version 2 recording of the
// same run now gives the very same frames, value for value, in fewer bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "sim/record/reader.h"
#include "sim/record/recorder.h"
#include "sim/runner/files.h"
#include "sim/runner/run.h"
#include "tests/support/file_text.h"
#include "tests/support/host_fixture.h"
#include "vessel/kestrex1.h"

namespace {

std::string ReadBytes(const std::string& path) {
    std::string bytes, why;
    EXPECT_TRUE(runner::ReadFileBytes(path, record::kMaxRecordingBytes, &bytes, &why))
        << path << ": " << why;
    return bytes;
}

// Every frame of a recording, decoded in order; the bytes its frame records take.
std::vector<record::Frame> Frames(const std::string& bytes, int version, size_t* frameBytes) {
    std::vector<record::RecordView> records;
    bool complete = false;
    std::string error;
    EXPECT_TRUE(record::SplitRecords(bytes, &records, &complete, &error)) << error;
    record::FrameDecoder decoder(version);
    std::vector<record::Frame> frames;
    *frameBytes = 0;
    for (const record::RecordView& r : records) {
        if (r.kind != record::kFrame) continue;
        frames.emplace_back();
        EXPECT_TRUE(decoder.Decode(r, &frames.back())) << "byte " << r.offset;
        *frameBytes += record::kRecordHeaderSize + r.size;
    }
    return frames;
}

bool SameBits(const void* a, const void* b, size_t size) {
    return std::memcmp(a, b, size) == 0;
}

TEST(Versions, AVersionOneRecordingReadsAndVersionTwoGivesTheSameFramesInFewerBytes) {
    const std::string v1 = ReadBytes(std::string(KESTREX_FIXTURES) + "/drive-v1.kxr");
    record::RecordingSummary summary;
    std::string error;
    ASSERT_TRUE(record::CheckRecording(v1, &summary, &error)) << error;
    EXPECT_EQ(summary.version, 1);
    EXPECT_TRUE(summary.ended);
    EXPECT_EQ(summary.lastStep, 450u);

    // The same run, recorded now: the root as the fixture's had it (no mesh, no waves).
    kestrex::test::TempRoot root;
    ASSERT_TRUE(kestrex::test::WriteText(root.path() + "/Modules/UMmu.dll", "installation mark"));
    ASSERT_TRUE(kestrex::test::WriteText(root.path() + "/Meshes/UMmu/ver.dtf", "1.5"));
    runner::RunOptions options;
    options.scenario = std::string(KESTREX_EXAMPLES) + "/demo.scn";
    options.script = std::string(KESTREX_FIXTURES) + "/drive.script";
    options.root = root.path();
    options.classes.push_back({"KESTREX1", ovcInit, ovcExit});
    record::RecorderSettings settings;
    settings.path = root.path() + "/drive.kxr";
    settings.root = root.path();
    record::Recorder recorder(settings);
    ASSERT_TRUE(recorder.Open(&error)) << error;
    options.observers.push_back(&recorder);
    std::ostringstream out, err;
    ASSERT_EQ(runner::Run(options, out, err), 0) << err.str();
    const std::string v2 = ReadBytes(settings.path);
    ASSERT_TRUE(record::CheckRecording(v2, &summary, &error)) << error;
    EXPECT_EQ(summary.version, 2);

    size_t bytes1 = 0, bytes2 = 0;
    const std::vector<record::Frame> a = Frames(v1, 1, &bytes1), b = Frames(v2, 2, &bytes2);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 400u);
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        ASSERT_EQ(a[i].step, b[i].step);
        ASSERT_EQ(a[i].entries.size(), b[i].entries.size());
        for (size_t k = 0; k < a[i].entries.size(); ++k) {
            const record::FrameEntry &x = a[i].entries[k], &y = b[i].entries[k];
            EXPECT_EQ(x.id, y.id);
            EXPECT_EQ(x.mask, y.mask);
            EXPECT_TRUE(SameBits(x.pos, y.pos, sizeof x.pos));
            EXPECT_TRUE(SameBits(x.attitude, y.attitude, sizeof x.attitude));
            ASSERT_EQ(x.animations.size(), y.animations.size());
            for (size_t n = 0; n < x.animations.size(); ++n) {
                EXPECT_EQ(x.animations[n].first, y.animations[n].first);
                EXPECT_TRUE(SameBits(&x.animations[n].second, &y.animations[n].second, 8));
            }
            EXPECT_TRUE(SameBits(&x.airspeed, &y.airspeed, 4));
            EXPECT_TRUE(SameBits(&x.mass, &y.mass, 4));
            EXPECT_TRUE(SameBits(&x.emptyMass, &y.emptyMass, 4));
        }
    }
    // A third fewer bytes at least for the frames of a vehicle on the move.
    EXPECT_LT(bytes2 * 3, bytes1 * 2) << bytes2 << " bytes of frames against " << bytes1;
}

// Numbers that a prediction misses by far, or that are no numbers, come back bit for bit.
TEST(Versions, AnyValueComesBackExactly) {
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.0, -0.0, 1.0,          1.0 + 1e-16, 1e308,   -1e308, 1e308,
                             inf, -inf, std::nan(""), 5e-324,      -5e-324, 3.0,    2.5};
    record::Bytes b;
    record::Track64 write, read;
    record::Track32 write32, read32;
    for (double v : values) {
        b.Varint(record::Bits(v) ^ write.Predicted());
        write.Took(v);
        const float f = static_cast<float>(v);
        b.Varint(record::Bits(f) ^ write32.Predicted());
        write32.Took(f);
    }
    record::Reader in(b.Begin(), b.Size());
    for (double v : values) {
        const double back = record::DoubleOf(in.Varint() ^ read.Predicted());
        read.Took(back);
        EXPECT_EQ(record::Bits(back), record::Bits(v)) << v;
        const float f = static_cast<float>(v);
        const float back32 =
            record::FloatOf(static_cast<uint32_t>(in.Varint()) ^ read32.Predicted());
        read32.Took(back32);
        EXPECT_EQ(record::Bits(back32), record::Bits(f)) << f;
    }
    EXPECT_TRUE(in.AtEnd());
}

}  // namespace
