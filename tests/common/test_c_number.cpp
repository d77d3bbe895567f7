// The readers of numbers under a locale whose decimal separator is a comma (what a host
// program gets after setlocale(LC_ALL, "")): every reader gives the values it gives under the
// "C" locale.  The locale is made by the test set-up (localedef into the build tree, named by
// LOCPATH); without it the rows are skipped.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "civil/eop_series.hpp"
#include "civil/time_text.hpp"
#include "common/c_number.hpp"
#include "telva_minor.h"

namespace {

constexpr const char *kCommaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};

// Each reader and the numbers it gives for its text.
struct Case {
    const char *what;
    std::function<std::vector<double>()> read;
};

const std::string kComet =
    "0002P         2017 03 10.0367  0.335950  0.848339  186.5473  334.5678   11.7814  20151001  15.4  4.0  2P/Encke\n";
const std::string kC04 =
    "2016   1   1  57388  0.032853  0.284225  0.0667513  0.000000  0.000000  0.000000  0.000000\n"
    "2016   1   2  57389  0.031316  0.283992  0.0656421  0.000000  0.000000  0.000000  0.000000\n";

const Case kCases[] = {
    {"strtod_c", [] {
         char *end = nullptr;
         const char *text = "1.5e-3 and more";
         const double v = telva::strtod_c(text, &end);
         return std::vector<double>{v, static_cast<double>(end - text)};
     }},
    {"element file (MPC comet line)", [] {
         telva_minor_file f{};
         std::vector<double> out;
         if (telva_minor_read_text(kComet.data(), kComet.size(), TELVA_MINOR_FORMAT_AUTO, &f) == 0 && f.n == 1)
             out = {f.elements[0].q, f.elements[0].e, f.elements[0].i, f.elements[0].tp, f.elements[0].M1};
         out.push_back(static_cast<double>(f.n_bad));
         telva_minor_file_free(&f);
         return out;
     }},
    {"EOP C04 series", [] {
         std::string error;
         const auto s = telva::civil::parse_eop_c04(kC04, "c04", error);
         std::vector<double> out;
         if (s)
             for (const auto &d : s->days) out.insert(out.end(), {d.x, d.y, d.ut1_utc});
         return out;
     }},
    {"ISO time with a fraction of a second", [] {
         const auto f = telva::civil::parse_iso_utc("2016-12-31T23:59:60.25Z");
         return f ? std::vector<double>{f->second} : std::vector<double>{};
     }},
};

TEST(CNumber, ReadersGiveTheSameNumbersUnderACommaLocale) {
    std::vector<std::vector<double>> in_c;
    for (const auto &c : kCases) in_c.push_back(c.read());
    const char *found = nullptr;
    for (const char *name : kCommaLocales) {
        if (std::setlocale(LC_ALL, name)) {
            found = name;
            break;
        }
    }
    if (!found) GTEST_SKIP() << "no locale with a decimal comma (LOCPATH, or de_DE.UTF-8 installed)";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << found;
    for (std::size_t k = 0; k < std::size(kCases); ++k) {
        const auto got = kCases[k].read();
        EXPECT_FALSE(in_c[k].empty()) << kCases[k].what << " reads nothing in the C locale";
        if (got.size() != in_c[k].size()) {
            ADD_FAILURE() << kCases[k].what << " under " << found << ": " << got.size() << " values, "
                          << in_c[k].size() << " in the C locale";
            continue;
        }
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], in_c[k][i]) << kCases[k].what << " value " << i << " under " << found;
    }
    std::setlocale(LC_ALL, "C");
    // The values themselves, so that a reader wrong in both locales is caught too.
    EXPECT_EQ(in_c[0][0], 1.5e-3);
    EXPECT_EQ(in_c[0][1], 6.0);
    EXPECT_EQ(in_c[1][0], 0.335950);
    EXPECT_EQ(in_c[3][0], 60.25);
}

}  // namespace
