// Where a run's lines go: its events, with their time, on the output stream; errors and
// warnings on the error stream; and, in a long run watched on a terminal, its progress.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>

namespace runner {

// A simulation time as the output shows it: three decimals; a time too large for them to be
// digits of its own in the shortest exact form.
std::string FormatTime(double t);

struct ProgressOptions {
    bool show = false;        // progress lines on the error stream (the program: a terminal)
    double afterSeconds = 3;  // wall time before the first one
    double everySeconds = 1;  // and between them
};

class RunOutput {
public:
    RunOutput(std::ostream& out, std::ostream& err, const ProgressOptions& progress);

    // A line of the run ("TIME KIND ...", without its line end) on the output stream.
    void Line(const std::string& line);
    // Lines wait from Hold until they are let go (Release) or dropped (Drop).
    void Hold();
    void Release();
    void Drop();
    // The error stream, once the events so far have reached theirs and a progress line is gone.
    std::ostream& Error();

    // After every step, with the simulation time reached and the time the run ends at
    // (infinity: not known). The events printed reach the output stream whenever a whole
    // simulated second has passed; progress shows as asked.
    void Stepped(double time, double endTime);
    // Every event printed reaches the output stream and a progress line is gone.
    void Flush();
    // Whether writing the output or the errors failed; the output's failure has been said on
    // the error stream (cannot write the output: REASON).
    bool Failed();

private:
    void ClearProgress();

    void NoteFailure();

    std::ostream& out_;
    std::ostream& err_;
    ProgressOptions progress_;
    double flushedSecond_ = 0;
    bool outFailed_ = false, failureSaid_ = false;
    std::string failure_;
    bool holding_ = false;
    std::string held_;
    std::chrono::steady_clock::time_point started_, lastProgress_;
    bool progressShown_ = false;
    size_t progressWidth_ = 0;
    unsigned steps_ = 0;
};

}  // namespace runner
