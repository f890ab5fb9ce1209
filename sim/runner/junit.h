// The JUnit XML report of a test run, as CI servers read it: one <testsuite> holding a
// <testcase> per case; a case that did not pass has a <failure> (an expectation failed) or an
// <error> (it could not run, crashed or ran too long) whose message is the reason, and every
// case has its run's standard output and error as <system-out> and <system-err>.
#pragma once

#include <string>
#include <vector>

#include "sim/runner/test_runner.h"

namespace runner {

// The report; `results` are the cases' in the same order, `seconds` the whole run's wall time.
std::string JunitReport(const std::vector<TestCase>& cases, const std::vector<CaseResult>& results,
                        double seconds);

// Text for XML character data and attribute values: markup characters as entities; bytes that
// XML cannot hold (most control characters, bytes that are not UTF-8) as the text \xHH.
std::string XmlText(const std::string& bytes);

}  // namespace runner
