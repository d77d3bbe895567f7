// The library's messages: the default (C standard output, the same bytes as printf), a
// handler with its user pointer, a silencing handler, and the return to the default.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "telva.h"
#include "telva_messages.h"

namespace {

struct Kept {
    std::vector<std::string> texts;
};

void keep(const char *text, void *user) { static_cast<Kept *>(user)->texts.emplace_back(text); }
void drop(const char *, void *) {}

const std::string kNotState = "\n This function does not compute nutations or librations.\n";

// Each message of the library and the call that makes it.
struct Case {
    const char *what;
    std::string expected;
    void (*make)();
};
const std::string kMissing = std::string(TELVAC_BINARY_DIR) + "/no such ephemeris.bin";
const Case kCases[] = {
    {"Interpolate_State", kNotState, [] { stateType s; Interpolate_State(T0, 11, &s); }},
    {"Interpolate_Position", kNotState, [] { double p[3]; Interpolate_Position(T0, -1, p); }},
    {"Interpolate_Nutation", "\n This function only computes nutations.\n",
     [] { double n[2]; Interpolate_Nutation(T0, 3, n); }},
    {"Interpolate_Libration", "\n This function only computes librations.\n",
     [] { double l[3]; Interpolate_Libration(T0, 3, l); }},
    {"open failure", "\n Unable to open ephemeris file: " + kMissing + ".\n",
     [] { EXPECT_EQ(Initialize_Ephemeris(kMissing.c_str()), 1); }},
};

TEST(Messages, DefaultIsStandardOutput) {
    for (const auto &c : kCases) {
        testing::internal::CaptureStdout();
        c.make();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << c.what;
    }
}

TEST(Messages, HandlerReceivesEachTextWhole) {
    Kept kept;
    telva_set_message_handler(keep, &kept);
    testing::internal::CaptureStdout();
    for (const auto &c : kCases) c.make();
    const std::string out = testing::internal::GetCapturedStdout();
    telva_set_message_handler(nullptr, nullptr);
    EXPECT_EQ(out, "") << "nothing reaches standard output";
    ASSERT_EQ(kept.texts.size(), std::size(kCases));
    for (std::size_t i = 0; i < kept.texts.size(); ++i) {
        EXPECT_EQ(kept.texts[i], kCases[i].expected) << kCases[i].what;
    }
}

TEST(Messages, SilencedAndRestored) {
    telva_set_message_handler(drop, nullptr);
    testing::internal::CaptureStdout();
    kCases[0].make();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // A null handler returns to standard output, whatever user pointer comes with it.
    Kept kept;
    telva_set_message_handler(nullptr, &kept);
    testing::internal::CaptureStdout();
    kCases[0].make();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), kNotState);
    EXPECT_TRUE(kept.texts.empty());
}

TEST(Messages, LongTextsAreNotCut) {
    // File names of any length come through whole.
    const std::string name = std::string(TELVAC_BINARY_DIR) + "/" + std::string(5000, 'n');
    Kept kept;
    telva_set_message_handler(keep, &kept);
    EXPECT_EQ(Initialize_Ephemeris(name.c_str()), 1);
    telva_set_message_handler(nullptr, nullptr);
    ASSERT_EQ(kept.texts.size(), 1u);
    EXPECT_EQ(kept.texts[0], "\n Unable to open ephemeris file: " + name + ".\n");
}

} // namespace
