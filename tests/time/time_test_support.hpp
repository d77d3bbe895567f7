// Helpers shared by the time and Earth-orientation tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

#include "telva.h"

namespace time_test {

// Tracks the largest absolute difference of a sweep and where it happened.
struct MaxDiff {
    double value = 0.0;
    std::string where;
    void update(double diff, double at) {
        if (!(std::fabs(diff) <= value)) {
            value = std::fabs(diff);
            std::ostringstream s;
            s << std::setprecision(17) << at;
            where = s.str();
        }
    }
    // Prints the result and records it in the test's XML output.
    void report(const std::string &name, const std::string &unit) const {
        std::ostringstream s;
        s << std::setprecision(3) << value << ' ' << unit;
        s << (where.empty() ? std::string(" (exact everywhere)") : " at " + where);
        std::cout << "[ largest  ] " << name << ": " << s.str() << std::endl;
        ::testing::Test::RecordProperty(name, s.str());
    }
};

// Restores zero celestial pole offsets when a test that sets them ends.
struct PoleOffsetGuard {
    ~PoleOffsetGuard() { cel_pole(0.0, 0.0); }
};

} // namespace time_test
