// Recordings as kestrex-sim view reads them: any bytes. Checking never reads out of bounds; a
// recording it accepts splits into records that decode, with steps that never go back; and a
// page made of it holds the recording's bytes intact.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/record/format.h"
#include "sim/record/page.h"
#include "sim/record/reader.h"
#include "tests/fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A magic in front, so that the fuzzer spends its time past it.
    const std::string bytes =
        std::string(record::kMagic) + std::string(reinterpret_cast<const char*>(data), size);
    record::RecordingSummary summary;
    std::string error;
    if (!record::CheckRecording(bytes, &summary, &error)) {
        FUZZ_CHECK(error.compare(0, 5, "byte ") == 0, error);
        return 0;
    }
    std::vector<record::RecordView> records;
    bool complete = false;
    FUZZ_CHECK(record::SplitRecords(bytes, &records, &complete, &error), error);
    FUZZ_CHECK(records.size() == summary.records && complete == summary.complete, "split");
    uint64_t step = 0;
    for (const record::RecordView& r : records) {
        if (r.kind == record::kFrame) {
            record::Frame frame;
            FUZZ_CHECK(record::DecodeFrame(r, &frame), "frame");
            FUZZ_CHECK(frame.step >= step, "frame step");
            step = frame.step;
        }
    }
    FUZZ_CHECK(step <= summary.lastStep, "last step");
    std::string page;
    FUZZ_CHECK(
        record::MakePage(std::string("<p>") + record::kRecordingMarker, bytes, &page, &error),
        error);
    FUZZ_CHECK(page.find(record::Base64(bytes)) != std::string::npos, "page");
    return 0;
}
