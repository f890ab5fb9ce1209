// Reading recordings back, the mesh files they carry, and making the page of one: what is
// refused and why, and what a cut or damaged file still gives.
#include "sim/record/format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sim/record/mesh_file.h"
#include "sim/record/page.h"
#include "sim/record/reader.h"

namespace record {
namespace {

// Frames one record as kind byte, 32-bit payload length, payload. The length is taken from the
// payload given, so a test that cuts or pads the payload first still gets a record whose framing
// is sound, and the refusal has to come from the payload's own check.
std::string Rec(uint8_t kind, const std::string& payload) {
    Bytes b;
    b.U8(kind);
    b.U32(static_cast<uint32_t>(payload.size()));
    b.Raw(payload);
    return b.Data();
}

// This text is 52 bytes, so its record takes 57 with the kind byte and the length. The case of
// zeros after the header expects byte 65, so that number moves if the length of this text changes.
const std::string kHeaderJson = R"({"format":"kestrex-recording","version":1,"dt":0.02})";
// A header and vessel 0, with four animations, which frames name.
const std::string kHead =
    Rec(kHeader, kHeaderJson) + Rec(kVessel, R"({"step":0,"id":0,"name":"A","class":"C","size":1,)"
                                             R"("meshes":[],"animations":4,"components":[]})");

// A frame payload with one vessel entry. Position and animations are the mask bits that add bytes
// here; other bits go into the mask with no data behind them, so a caller may set them only where
// a bare flag is valid or where a refusal is wanted. The default animation 3 is the last index
// that the four animations of kHead allow.
std::string FramePayload(uint64_t step, uint8_t mask, uint64_t id = 0, uint64_t animation = 3) {
    Bytes b;
    b.Varint(step);
    b.Varint(1);
    b.Varint(id);
    b.U8(mask);
    if (mask & kFramePosition) {
        for (int i = 0; i < 3; ++i) b.F64(i);
    }
    if (mask & kFrameAnimations) {
        b.Varint(1);
        b.Varint(animation);
        b.F64(0.5);
    }
    return b.Data();
}

// A vessel record of vessel 0 with these animations and components, as JSON texts.
std::string VesselWith(const std::string& animations, const std::string& components) {
    // Both arguments are pasted in unquoted, so a caller can pass a value of the wrong type or
    // size, such as 7 for the component list or 1e9 for the animation count, and the record around
    // it stays valid JSON.
    return Rec(kVessel, R"({"step":0,"id":0,"name":"A","class":"C","size":1,"meshes":[],)"
                        R"("animations":)" +
                            animations + R"(,"components":)" + components + "}");
}

TEST(Pieces, VarintAndZigzagRoundTrip) {
    // The values sit on both sides of the seven-bit limit: 127 is the largest that fits one byte,
    // 128 the first to need two, and the largest 64-bit value takes ten.
    for (uint64_t v : std::initializer_list<uint64_t>{0, 1, 127, 128, 300, 1ull << 35, ~0ull}) {
        Bytes b;
        b.Varint(v);
        Reader r(b.Begin(), b.Size());
        EXPECT_EQ(r.Varint(), v);
        // Being at the end shows that the reader took exactly the bytes written, which comparing
        // the value alone would not.
        EXPECT_TRUE(r.AtEnd());
    }
    // Zigzag maps small values of either sign to small codes, -1 to 1 and 1 to 2, so the two
    // extremes check that the mapping does not overflow.
    for (int64_t v :
         std::initializer_list<int64_t>{0, -1, 1, -22100, 22100, INT64_MIN, INT64_MAX}) {
        Bytes b;
        b.Zigzag(v);
        Reader r(b.Begin(), b.Size());
        EXPECT_EQ(r.Zigzag(), v);
    }
    // Eleven continuation bytes are no varint; a read past the end fails and stays failed.
    const std::string tooLong(11, '\x80');
    Reader r(tooLong.data(), tooLong.size());
    r.Varint();
    EXPECT_FALSE(r.Ok());
    Reader empty("", 0);
    empty.U32();
    EXPECT_FALSE(empty.Ok());
    EXPECT_EQ(empty.U8(), 0);
}

TEST(Check, AcceptsAWholeRecording) {
    // Attitude, airspeed and mass are masked out because FramePayload writes no bytes for them.
    // Kind 42 has no meaning to this reader and must be stepped over by its length, not refused.
    const std::string bytes =
        std::string(kMagic) + kHead +
        Rec(kFrame, FramePayload(0, kFrameAll & ~kFrameAttitude & ~kFrameAirspeed & ~kFrameMass)) +
        Rec(kLine, R"({"step":3,"text":"0.060 focus A"})") +
        Rec(42, "a kind of a later minor version") + Rec(kEnd, R"({"step":3,"status":0})");
    RecordingSummary s;
    std::string error;
    ASSERT_TRUE(CheckRecording(bytes, &s, &error)) << error;
    EXPECT_EQ(s.version, 1);
    EXPECT_EQ(s.frames, 1u);
    // The frame is at step 0, so the 3 must come from the later line and end records: records
    // other than frames advance the last step too.
    EXPECT_EQ(s.lastStep, 3u);
    EXPECT_TRUE(s.ended);
    EXPECT_TRUE(s.complete);
}

TEST(Check, ACutRecordingReadsUpToItsLastWholeRecord) {
    const std::string whole = std::string(kMagic) + kHead + Rec(kFrame, FramePayload(7, 1));
    RecordingSummary s;
    std::string error;
    // Taking off three bytes leaves the frame's length promising more than is there. That counts
    // as a cut, not as damage: the check succeeds, the partial frame is not counted, and complete
    // turns false.
    ASSERT_TRUE(CheckRecording(whole.substr(0, whole.size() - 3), &s, &error)) << error;
    EXPECT_FALSE(s.complete);
    EXPECT_FALSE(s.ended);
    EXPECT_EQ(s.frames, 0u);
}

TEST(Check, RefusesWhatIsNoRecordingItCanShow) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // The payload is well formed up to its action byte, so the action is what gets it refused. It
    // is used after kHead, where vessel 0 exists.
    Bytes badSound;
    badSound.Varint(1);
    badSound.Varint(0);
    badSound.Varint(1);
    badSound.U8(9);  // no such action
    // A sound that passes the form check, used where no vessel record came before, so that the
    // missing vessel is the reason reported and not a malformed record.
    Bytes goodSound;
    goodSound.Varint(1);
    goodSound.Varint(0);
    goodSound.Varint(1);
    goodSound.U8(kSoundStop);
    goodSound.U8(0);
    // The zero bytes and the single vertex are all acceptable, so the last index is the one thing
    // wrong: with one vertex, 0 is the only valid index and 1 is the first beyond it.
    Bytes badMesh;
    badMesh.Str("M");
    badMesh.Varint(1);
    badMesh.Str("");
    for (int i = 0; i < 13; ++i) badMesh.U8(0);
    badMesh.Varint(1);  // one vertex
    badMesh.Varint(1);  // one triangle
    for (int i = 0; i < 6; ++i) badMesh.F32(0);
    badMesh.U32(0);
    badMesh.U32(0);
    badMesh.U32(1);  // vertex 1 of a group of one
    const std::string magic = kMagic;
    // Each recording is sound up to the fault it is named for, and the reason is a part of the
    // expected message. The cases also fix the order of checks: version 3 comes without a dt, yet
    // the version is what must be reported. Version 1.5 lies between 1 and 2 and is still refused,
    // as versions are whole. Numbers are quoted as written, 1e9 and not 1000000000. Kind 0 is
    // refused although kind 42 is skipped; otherwise a run of zeros would read as empty records of
    // five bytes each.
    const Case cases[] = {
        {"no magic", "KXREC", "not a recording"},
        {"no header", magic + Rec(kEnd, R"({"step":0})"), "no header"},
        {"another version", magic + Rec(kHeader, R"({"format":"kestrex-recording","version":3})"),
         "version 3, this reader knows 1 to 2"},
        {"another format", magic + Rec(kHeader, R"({"format":"other","version":1})"),
         "not a Kestrex recording"},
        {"header twice", magic + kHead + kHead, "a second header"},
        {"json not an object", magic + kHead + Rec(kLine, "[1]"), "not a JSON object"},
        {"a version not whole",
         magic + Rec(kHeader, R"({"format":"kestrex-recording","version":1.5,"dt":0.02})"),
         "version 1.5, this reader knows 1"},
        {"no step length", magic + Rec(kHeader, R"({"format":"kestrex-recording","version":1})"),
         "dt is missing, not a step length above 0"},
        {"a header not JSON", magic + Rec(kHeader, R"({"format":"kestrex-recording",)"),
         "header record: not JSON"},
        {"a line not JSON", magic + kHead + Rec(kLine, R"({"step":1,"text":"a})"),
         "line record: not JSON"},
        {"a line's text a number", magic + kHead + Rec(kLine, R"({"step":1,"text":5})"),
         "text is 5, not a text"},
        {"components a number", magic + Rec(kHeader, kHeaderJson) + VesselWith("4", "7"),
         "components is 7, not a list"},
        {"animations beyond the count", magic + Rec(kHeader, kHeaderJson) + VesselWith("1e9", "[]"),
         "animations is 1e9, not a whole number 0 to 65536"},
        {"a component without its groups",
         magic + Rec(kHeader, kHeaderJson) + VesselWith("4", R"([{"animation":0}])"),
         "a component is malformed"},
        {"a vessel id far beyond",
         magic + Rec(kHeader, kHeaderJson) + Rec(kGone, R"({"step":0,"id":4e9})"),
         "id is 4e9, not a vessel id"},
        {"a frame naming no vessel",
         magic + kHead + Rec(kFrame, FramePayload(1, kFramePosition, 4000000000u)),
         "vessel id 4000000000 has no vessel record before it"},
        {"an animation index beyond its vessel's",
         magic + kHead + Rec(kFrame, FramePayload(1, kFrameAnimations, 0, 200000000)),
         "animation index 200000000 of vessel id 0, which has 4"},
        {"a sound of no vessel", magic + Rec(kHeader, kHeaderJson) + Rec(kSound, goodSound.Data()),
         "vessel id 0 has no vessel record before it"},
        {"zeros after the header", magic + Rec(kHeader, kHeaderJson) + std::string(1 << 16, '\0'),
         "byte 65: ? record: no record has kind 0"},
        {"frame cut inside", magic + kHead + Rec(kFrame, FramePayload(0, 1).substr(0, 10)),
         "frame record: malformed"},
        {"frame with unknown bits", magic + kHead + Rec(kFrame, FramePayload(0, 64)), "malformed"},
        {"frame with bytes left", magic + kHead + Rec(kFrame, FramePayload(0, 0) + "x"),
         "malformed"},
        {"sound action", magic + kHead + Rec(kSound, badSound.Data()), "sound record: malformed"},
        {"mesh index", magic + kHead + Rec(kMesh, badMesh.Data()), "names no vertex"},
        {"steps going back",
         magic + kHead + Rec(kFrame, FramePayload(5, 1)) + Rec(kFrame, FramePayload(4, 1)),
         "step 4 after step 5"},
        {"after the end",
         magic + kHead + Rec(kEnd, R"({"step":1,"status":0})") +
             Rec(kEnd, R"({"step":1,"status":0})"),
         "a record after the end"},
        {"no step", magic + kHead + Rec(kGone, R"({"id":1})"), "no step"},
    };
    for (const Case& c : cases) {
        RecordingSummary s;
        std::string error;
        EXPECT_FALSE(CheckRecording(c.bytes, &s, &error)) << c.what;
        // The reason is searched for within the message, so wording around it may change without
        // breaking a case.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

// The example of docs/mesh-format.md is a mesh file, and holds what the page says it does.
TEST(MeshFile, TheDocumentedExampleReads) {
    std::ifstream in(std::string(KESTREX_SOURCE_DIR) + "/docs/mesh-format.md");
    std::string line, text;
    bool inExample = false;
    // The example is found by its exact heading, and its lines lose the four spaces of indent. An
    // empty line inside the block would end it early, since it does not start with four spaces.
    while (std::getline(in, line)) {
        if (line == "## Example") inExample = true;
        if (!inExample) continue;
        if (line.rfind("    ", 0) == 0) {
            text += line.substr(4) + "\n";
        } else if (!text.empty()) {
            break;  // the first indented block after the heading
        }
    }
    // A document that is missing, or has lost its heading, leaves the text empty and fails here.
    ASSERT_EQ(text.rfind("MSHX1\n", 0), 0u) << text;
    MeshData mesh;
    std::string error;
    ASSERT_TRUE(ParseMeshFile(text, &mesh, &error)) << error;
    ASSERT_EQ(mesh.groups.size(), 2u);
    EXPECT_EQ(mesh.groups[0].label, "pad");
    EXPECT_EQ(mesh.groups[0].indices.size(), 6u);
    EXPECT_FALSE(mesh.groups[0].glow);
    EXPECT_EQ(mesh.groups[1].label, "marker");
    EXPECT_TRUE(mesh.groups[1].glow);
    // Every triangle is wound so that (b - a) x (c - a) points along its vertices' normal.
    for (const MeshGroup& g : mesh.groups) {
        for (size_t t = 0; t < g.indices.size(); t += 3) {
            // A vertex is six floats, position then normal, and indices count from 0 within their
            // own group, so vertex 2 starts at float 12.
            const float* a = &g.vertices[6 * g.indices[t]];
            const float* b = &g.vertices[6 * g.indices[t + 1]];
            const float* c = &g.vertices[6 * g.indices[t + 2]];
            const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                u[0] * v[1] - u[1] * v[0]};
            // The cross product is compared with the normal of the first corner. A triangle
            // without area gives 0 and fails as well, because the test asks for more than 0.
            EXPECT_GT(n[0] * a[3] + n[1] * a[4] + n[2] * a[5], 0)
                << g.label << " triangle " << t / 3;
        }
    }
}

TEST(MeshFile, ReadsGroupsWithLabelsAndMaterials) {
    MeshData mesh;
    std::string error;
    // The text mixes what the parser must tolerate: a CRLF ending, an empty line, and a space
    // after the label, which is trimmed while the one inside it stays.
    ASSERT_TRUE(
        ParseMeshFile("MSHX1\r\nGROUPS 2\n\nLABEL gun barrel \nMATERIAL 1 0.5 0 glow\n"
                      "GEOM 3 1\n0 0 0 0 1 0\n1 0 0 0 1 0\n0 0 1 0 1 0\n0 2 1\nGEOM 0 0\n",
                      &mesh, &error))
        << error;
    ASSERT_EQ(mesh.groups.size(), 2u);
    EXPECT_EQ(mesh.groups[0].label, "gun barrel");
    EXPECT_FLOAT_EQ(mesh.groups[0].color[1], 0.5f);
    EXPECT_TRUE(mesh.groups[0].glow);
    EXPECT_EQ(mesh.groups[0].vertices.size(), 18u);
    EXPECT_EQ(mesh.groups[0].indices, (std::vector<uint32_t>{0, 2, 1}));
    EXPECT_FALSE(mesh.groups[0].glass);
    // The second group has no MATERIAL line, so this shows that glow does not carry over from the
    // group before.
    EXPECT_FALSE(mesh.groups[1].glow);
    EXPECT_TRUE(mesh.groups[1].vertices.empty());
}

// Plain decimals are read without strtod; every number must come out as strtod reads it.
TEST(MeshFile, ReadsEveryNumberAsStrtodDoes) {
    std::vector<std::string> words = {"0",
                                      "-0",
                                      "0.0000",
                                      "-0.0000",
                                      "1",
                                      "-1.8500",
                                      "4.3000",
                                      "0.1",
                                      "0.3",
                                      "2.675",
                                      "1.",
                                      ".5",
                                      "+2.5",
                                      "1e-3",
                                      "7.5E2",
                                      "123456.789012345",
                                      "98765432.1234567",
                                      "0.000000000000001",
                                      "999999999.999999",
                                      "0.12345678901234567"};
    uint64_t x = 88172645463325252ull;  // a fixed sequence of digits, decimals and signs
    for (int i = 0; i < 2000; ++i) {
        // A xorshift step. Different bits of x then choose the sign, a whole part of up to five
        // digits, and 0 to 8 decimals.
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::string w = (x & 1) ? "-" : "";
        w += std::to_string((x >> 8) % 100000);
        const int decimals = static_cast<int>((x >> 40) % 9);
        if (decimals) {
            std::string d = std::to_string((x >> 20) % 1000000000);
            // Pads with leading zeros when there are fewer digits than decimals: 1234 with 8
            // decimals becomes 00001234. The comparison comes first because the subtraction is
            // unsigned and would wrap if there were more digits than decimals.
            d.insert(0, decimals > static_cast<int>(d.size()) ? decimals - d.size() : 0, '0');
            w += "." + d.substr(0, static_cast<size_t>(decimals));
        }
        words.push_back(w);
    }
    std::string text = "MSHX1\nGROUPS 1\nGEOM " + std::to_string(words.size()) + " 0\n";
    // Each word is the first number of its own vertex, which is why word i is read back at float i
    // * 6.
    for (const std::string& w : words) text += w + " 0 0 0 1 0\n";
    MeshData mesh;
    std::string error;
    ASSERT_TRUE(ParseMeshFile(text, &mesh, &error)) << error;
    for (size_t i = 0; i < words.size(); ++i) {
        // Going through double and then narrowing can round differently from reading a float
        // directly, so the expected value takes the same two steps.
        const float expected = static_cast<float>(std::strtod(words[i].c_str(), nullptr));
        // Comparing bytes tells -0 from 0, which an equality of floats would not.
        EXPECT_EQ(std::memcmp(&mesh.groups[0].vertices[i * 6], &expected, 4), 0) << words[i];
    }
}

TEST(MeshFile, RefusesADamagedFileSayingWhere) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "line 0: not a mesh file"},
        {"MSH 2\n", "line 1: not a mesh file"},
        {"MSHX1\nGROUPS many\n", "line 2: expected GROUPS n"},
        {"MSHX1\nGROUPS 99999999\n", "line 2: expected GROUPS n"},
        {"MSHX1\nGROUPS 2\nGEOM 0 0\n", "the file ends before all its groups"},
        {"MSHX1\nGROUPS 1\nGEOM 2 0\n0 0 0 0 1 0\n", "ends inside a group's vertices"},
        {"MSHX1\nGROUPS 1\nGEOM 1 0\n0 0 0 0 1\n", "line 4: a vertex is six numbers"},
        {"MSHX1\nGROUPS 1\nGEOM 1 0\n0 0 nan 0 1 0\n", "'nan' is not a number"},
        {"MSHX1\nGROUPS 1\nGEOM 1 0\n0 0 1e300 0 1 0\n", "'1e300' is not a number"},
        {"MSHX1\nGROUPS 1\nGEOM 1 1\n0 0 0 0 1 0\n0 0 1\n", "'1' is not a vertex of the group"},
        {"MSHX1\nGROUPS 1\nGEOM 0 1\n0 0 0\n", "'0' is not a vertex of the group"},
        {"MSHX1\nGROUPS 1\nMATERIAL 2 0 0\nGEOM 0 0\n", "line 3: a MATERIAL colour"},
        {"MSHX1\nGROUPS 1\nMATERIAL 1 0 0 shiny\nGEOM 0 0\n",
         "finish is glow or glass, not 'shiny'"},
        {"MSHX1\nGROUPS 1\nGEOM 0 0\nGEOM 0 0\n", "line 4: text after the last group"},
        {"MSHX1\nGROUPS 1\nGEOM 5000000 0\n", "more vertices"},
    };
    for (const auto& c : cases) {
        MeshData mesh;
        std::string error;
        EXPECT_FALSE(ParseMeshFile(c.text, &mesh, &error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave " << error;
    }
}

TEST(Page, EmbedsTheRecordingInBase64AtTheMarker) {
    EXPECT_EQ(Base64(""), "");
    EXPECT_EQ(Base64("f"), "Zg==");
    EXPECT_EQ(Base64("fo"), "Zm8=");
    EXPECT_EQ(Base64("foo"), "Zm9v");
    // The length is given because the text holds a zero byte, which would end a plain C string
    // after one byte. The bits split into 63, 48, 0 and 16, which gives /wAQ and covers the slash
    // of the standard alphabet.
    EXPECT_EQ(Base64(std::string("\xff\x00\x10", 3)), "/wAQ");
    std::string page, error;
    ASSERT_TRUE(MakePage(std::string("<p>") + kRecordingMarker + "</p>", "foo", &page, &error));
    EXPECT_EQ(page,
              "<p><script id=\"kestrex-recording\" type=\"application/octet-stream\">Zm9v</script>"
              "</p>");
    // The marker must occur exactly once: with none there is no place for the recording, and with
    // two the place is ambiguous, so both are refused.
    EXPECT_FALSE(MakePage("<p></p>", "foo", &page, &error));
    EXPECT_FALSE(MakePage(std::string(kRecordingMarker) + kRecordingMarker, "foo", &page, &error));
}

}  // namespace
}  // namespace record
