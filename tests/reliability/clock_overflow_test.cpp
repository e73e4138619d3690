// The crank clock near and far past the point where t * 100 leaves 32 bits (21474836 ms, about
// 5 h 58 min of running): every millisecond of a span that straddles it, and of spans days
// later, must give a finite whole angle in [0, 360) that follows 0.6 degrees per millisecond.
#include "engine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

namespace {

constexpr int32_t LastExactMs = INT32_MAX / 100;
static_assert(LastExactMs == 21474836);

// floor(0.6 t) reduced to a turn, exactly.
int ExactDegrees(int32_t t) {
    const int64_t d = (3 * int64_t(t)) / 5 % 360;
    return int(d < 0 ? d + 360 : d);
}

int TurnDistance(int a, int b) {
    const int d = ((a - b) % 360 + 360) % 360;
    return d > 180 ? 360 - d : d;
}

struct Span {
    const char* name;
    int32_t first;
    int32_t last;
};

void PrintTo(const Span& span, std::ostream* os) { *os << span.name; }

constexpr Span Spans[] = {
    {"ten seconds either side of the overflow", LastExactMs - 10000, LastExactMs + 10000},
    {"one day in", 86400000, 86400000 + 10000},
    {"eleven days in", 1000000000, 1000000000 + 10000},
    {"up to the clock's last value", INT32_MAX - 10000, INT32_MAX},
};

class ClockPastOverflow : public testing::TestWithParam<Span> {};

TEST_P(ClockPastOverflow, WholeDegreesInRangeAdvancingSixTenthsPerMillisecond) {
    const Span span = GetParam();
    float previous = CrankAngleAt(span.first);
    int64_t advanced = 0;
    for (int64_t t = span.first; t <= span.last; ++t) {
        const float a = CrankAngleAt(int32_t(t));
        ASSERT_TRUE(std::isfinite(a)) << t << " ms";
        ASSERT_EQ(a, std::floor(a)) << t << " ms";
        ASSERT_GE(a, 0.0f) << t << " ms";
        ASSERT_LT(a, 360.0f) << t << " ms";
        // The single-precision product below the overflow may trail the exact clock by one
        // degree, never more.
        ASSERT_LE(TurnDistance(int(a), ExactDegrees(int32_t(t))), 1) << t << " ms";
        // Forward by nothing or by one degree each millisecond: no jump, no turning back.
        const int step = ((int(a) - int(previous)) % 360 + 360) % 360;
        ASSERT_LE(step, 1) << "from " << previous << " to " << a << " at " << t << " ms";
        advanced += step;
        previous = a;
    }
    const double expected = 0.6 * double(span.last - span.first);
    EXPECT_NEAR(double(advanced), expected, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Spans, ClockPastOverflow, testing::ValuesIn(Spans),
                         [](const testing::TestParamInfo<Span>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

}  // namespace
