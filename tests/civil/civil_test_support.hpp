// Shared helpers of the civil-time tests: a fresh state per test and temporary files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "civil/civil_state.hpp"
#include "telva_civil.h"

namespace civil_test {

namespace fs = std::filesystem;

// The bundled table, which every test loads explicitly so that the system's copy does not
// change the results.
inline std::string bundled_table() { return std::string(TELVAC_SOURCE_DIR) + "/data/leap-seconds.list"; }

inline std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A temporary file removed at the end of the test.
class TempFile {
public:
    explicit TempFile(const std::string &text) {
        std::string templ = (fs::temp_directory_path() / "telvac-civil-XXXXXX").string();
        const int fd = mkstemp(templ.data());
        if (fd >= 0) {
            path_ = templ;
            close(fd);
            std::ofstream(path_, std::ios::binary) << text;
        }
    }
    ~TempFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

class CivilTest : public ::testing::Test {
protected:
    void SetUp() override {
        telva::civil::reset_civil_for_tests();
        ASSERT_EQ(civil_use_leap_table(bundled_table().c_str()), TELVA_CIVIL_OK);
    }
    void TearDown() override { telva::civil::reset_civil_for_tests(); }
};

inline double seconds_between(double jd_a, double jd_b) { return (jd_b - jd_a) * 86400.0; }

}  // namespace civil_test
