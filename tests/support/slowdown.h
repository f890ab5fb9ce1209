// How many times slower than a plain build a test program may run: a test that holds the
// program to a real-time promise (a stop within a second, a burst read before the next token
// comes) widens its bounds by it. The thread sanitizer runs the code several times slower and
// delivers signals late; the plain and address-sanitizer builds keep the bounds as they are.
#pragma once

namespace kestrex {
namespace test {

#if defined(__SANITIZE_THREAD__)
constexpr int kSlowdown = 4;
#else
constexpr int kSlowdown = 1;
#endif

}  // namespace test
}  // namespace kestrex
