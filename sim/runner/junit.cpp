/*
 * Builds the report as one string, from counts over the results to one element per case.
 * Everything that comes from a case goes through the same escaping, in an attribute form and a
 * character data form, so that arbitrary bytes from a run still give well-formed XML. Bytes that
 * XML cannot hold are turned into visible text rather than dropped.
 */
#include "sim/runner/junit.h"

#include <cstdio>

#include "sim/runner/text.h"

namespace runner {

namespace {

// Three decimals, rounded: 1.23456 gives "1.235".
std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", s);
    return buf;
}

// Takes an unsigned char because a negative char would be widened to an int and print as more than
// two digits. Byte 0x1B gives the four characters \x1B.
std::string HexByte(unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    return buf;
}

// The length of the character at s[i] when it is one XML can hold, else 0.
size_t XmlCharacter(const std::string& s, size_t i) {
    const unsigned char b0 = static_cast<unsigned char>(s[i]);
    // Below 0x20 XML 1.0 allows only tab, line feed and carriage return, not even as references,
    // so the others get length 0.
    if (b0 < 0x80) return b0 >= 0x20 || b0 == '\t' || b0 == '\n' || b0 == '\r' ? 1 : 0;
    unsigned cp = 0;
    const size_t len = Utf8Sequence(s, i, &cp);
    // U+FFFE and U+FFFF can be encoded in UTF-8, but XML excludes them.
    return cp == 0xFFFE || cp == 0xFFFF ? 0 : len;
}

// `inAttribute`: also quotes, and line breaks and tabs as references, which attribute values
// keep as they are.
std::string Escape(const std::string& bytes, bool inAttribute) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const char c = bytes[i];
        const size_t len = XmlCharacter(bytes, i);
        if (len == 0) {
            // Only one byte is passed over, so reading resumes at the very next one and a valid
            // character after a bad byte is kept. U+FFFE comes out as \xEF\xBF\xBE, byte by byte.
            out += HexByte(static_cast<unsigned char>(c));
            ++i;
            continue;
        }
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            // Character data may not contain "]]>", so escaping every ">" rules that out.
            out += "&gt;";
        } else if (inAttribute && c == '"') {
            out += "&quot;";
        } else if (c == '\r') {
            // Done in character data too: an XML parser turns a bare carriage return into a line
            // feed, while a reference survives.
            out += "&#13;";
        } else if (inAttribute && c == '\n') {
            out += "&#10;";
        } else if (inAttribute && c == '\t') {
            out += "&#9;";
        } else {
            out.append(bytes, i, len);
        }
        i += len;
    }
    return out;
}

// The leading blank lets calls be joined directly after an element's name. The value is escaped
// here, so callers pass it raw; the name is written as it is.
std::string Attribute(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + Escape(value, true) + "\"";
}

}  // namespace

std::string XmlText(const std::string& bytes) {
    return Escape(bytes, false);
}

// Each result is matched to its case by index.
std::string JunitReport(const std::vector<TestCase>& cases, const std::vector<CaseResult>& results,
                        double seconds) {
    int failures = 0, errors = 0;
    for (const CaseResult& r : results) {
        if (r.outcome == CaseResult::Outcome::ExpectationFailed) ++failures;
        // Errors are whatever neither passed nor failed an expectation, so an outcome adds to at
        // most one of the two counts.
        if (r.outcome != CaseResult::Outcome::ExpectationFailed &&
            r.outcome != CaseResult::Outcome::Passed) {
            ++errors;
        }
    }
    // Shared by <testsuites> and <testsuite>, whose numbers agree because there is just one suite.
    const std::string counts = Attribute("tests", std::to_string(cases.size())) +
                               Attribute("failures", std::to_string(failures)) +
                               Attribute("errors", std::to_string(errors));
    const std::string suite = "kestrex-sim test";
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += "<testsuites" + Attribute("name", suite) + counts + Attribute("time", Seconds(seconds)) +
         ">\n";
    x += "  <testsuite" + Attribute("name", suite) + counts + Attribute("skipped", "0") +
         Attribute("time", Seconds(seconds)) + ">\n";
    for (size_t i = 0; i < cases.size() && i < results.size(); ++i) {
        const TestCase& c = cases[i];
        const CaseResult& r = results[i];
        // CI servers group cases by class: here the folder of the case.
        const size_t slash = c.name.rfind('/');
        // "rovers/turn/left" gives the folder "rovers/turn" and the name "left". Without a slash,
        // npos + 1 wraps to 0, so the name below is the whole string.
        const std::string folder = slash == std::string::npos ? "" : c.name.substr(0, slash);
        x += "    <testcase" + Attribute("name", c.name.substr(slash + 1)) +
             Attribute("classname", folder.empty() ? std::string("kestrex-sim") : folder) +
             Attribute("time", Seconds(r.seconds)) + ">\n";
        // Stays null for a passed case, which then gets no <failure> or <error> element.
        const char* element = nullptr;
        const char* type = nullptr;
        switch (r.outcome) {
            case CaseResult::Outcome::Passed:
                break;
            case CaseResult::Outcome::ExpectationFailed:
                element = "failure", type = "expectation";
                break;
            case CaseResult::Outcome::Error:
                element = "error", type = "error";
                break;
            case CaseResult::Outcome::Crashed:
                element = "error", type = "crash";
                break;
            case CaseResult::Outcome::TimedOut:
                element = "error", type = "timeout";
                break;
        }
        if (element) {
            // The reason is written twice, as the message attribute and as the element's text,
            // each with its own escaping.
            x += std::string("      <") + element + Attribute("type", type) +
                 Attribute("message", r.reason) + ">" + XmlText(r.reason) + "</" + element + ">\n";
        }
        x += "      <system-out>" + XmlText(r.output) + "</system-out>\n";
        x += "      <system-err>" + XmlText(r.errors) + "</system-err>\n";
        x += "    </testcase>\n";
    }
    x += "  </testsuite>\n</testsuites>\n";
    return x;
}

}  // namespace runner
