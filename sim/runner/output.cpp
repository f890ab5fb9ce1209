/*
 * Sends result lines to one stream and messages and a progress line to the other, keeping the two
 * in order. Lines can be held back and later released or dropped. Each write or flush of the
 * output is followed by a look at the stream's state, and the first failure is kept until Failed
 * reports it.
 */
#include "sim/runner/output.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "sim/text_forms.h"

namespace runner {

namespace {
// Progress is looked at every this many steps: a clock reading costs more than a small step.
const unsigned kStepsPerClockReading = 16;
}  // namespace

std::string FormatTime(double t) {
    return sim::FixedOrExact(t, 3);
}

RunOutput::RunOutput(std::ostream& out, std::ostream& err, const ProgressOptions& progress)
    : out_(out), err_(err), progress_(progress) {
    started_ = lastProgress_ = std::chrono::steady_clock::now();
}

// Held lines touch no stream, so a write failure can show up only at Release.
void RunOutput::Line(const std::string& line) {
    if (holding_) {
        held_ += line + '\n';
        return;
    }
    out_ << line << '\n';
    NoteFailure();
}

void RunOutput::Hold() {
    holding_ = true;
}

void RunOutput::Release() {
    holding_ = false;
    out_ << held_;
    held_.clear();
    NoteFailure();
}

void RunOutput::Drop() {
    holding_ = false;
    held_.clear();
}

// Clears the progress line and flushes earlier output first, so that a message appears after the
// lines that preceded it.
std::ostream& RunOutput::Error() {
    ClearProgress();
    out_.flush();
    NoteFailure();
    return err_;
}

void RunOutput::Stepped(double time, double endTime) {
    // Past a whole second since the last flush (flushedSecond_ is a whole number).
    if (time >= flushedSecond_ + 1) {
        // Rounded down, so a step landing on 4.7 sets 4 and the next flush comes at 5, not 5.7.
        flushedSecond_ = std::floor(time);
        out_.flush();
        NoteFailure();
    }
    if (!progress_.show || ++steps_ % kStepsPerClockReading != 0) return;
    const auto now = std::chrono::steady_clock::now();
    const double running = std::chrono::duration<double>(now - started_).count();
    const double sinceLast = std::chrono::duration<double>(now - lastProgress_).count();
    // Once ClearProgress has run, the line may return at the next clock reading, without waiting
    // for everySeconds.
    if (running < progress_.afterSeconds ||
        (progressShown_ && sinceLast < progress_.everySeconds)) {
        return;
    }
    lastProgress_ = now;
    std::string line = "kestrex-sim: simulated " + FormatTime(time) + " s";
    if (std::isfinite(endTime) && endTime > 0) {
        char share[32];
        // The cast drops the fraction: 2 of 3 seconds shows 66%.
        std::snprintf(share, sizeof share, " (%d%%)", static_cast<int>(100 * time / endTime));
        line += " of " + FormatTime(endTime) + " s" + share;
    }
    const size_t width = line.size();
    // The carriage return only goes back to the line's start, so blanks must cover the tail of a
    // longer earlier line.
    if (width < progressWidth_) line.append(progressWidth_ - width, ' ');
    err_ << '\r' << line << std::flush;
    progressWidth_ = width;
    progressShown_ = true;
}

void RunOutput::Flush() {
    ClearProgress();
    out_.flush();
    NoteFailure();
    err_.flush();
}

// The message is given once, but the result stays true. Output still buffered has not been tried,
// so Flush must come first for a final answer.
bool RunOutput::Failed() {
    if (outFailed_ && !failureSaid_) {
        failureSaid_ = true;
        ClearProgress();
        err_ << "kestrex-sim: cannot write the output: " << failure_ << '\n' << std::flush;
    }
    return outFailed_ || !err_;
}

void RunOutput::ClearProgress() {
    if (!progressShown_) return;
    err_ << '\r' << std::string(progressWidth_, ' ') << '\r' << std::flush;
    progressShown_ = false;
    progressWidth_ = 0;
}

void RunOutput::NoteFailure() {
    if (outFailed_ || out_) return;
    // Read before any other call can change it; only the first failure gets this far.
    const int error = errno;
    outFailed_ = true;
    failure_ = error != 0 ? std::strerror(error) : "write error";
}

}  // namespace runner
