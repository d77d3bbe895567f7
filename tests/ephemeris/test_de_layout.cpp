// DE binaries of other layouts, re-packed from the bundled records by the tests' writer: a
// longer record with the 15 items of the DE43x files in another order and the other byte
// order, and a shorter one without librations.  Each reads back the bundled file's values.
#include <gtest/gtest.h>

#include <memory>

#include "context/context.hpp"
#include "ephem_test_support.hpp"
#include "ephemeris/de_layout.hpp"
#include "ephemeris/ephem_read.hpp"
#include "ephemeris/ephemeris.hpp"
#include "spk_writer.hpp"
#include "telva_r.h"

namespace {

using ephem_test::TempDir;
using ephem_test::bundled_path;

// Frees the context when its owner goes out of scope, also when an ASSERT leaves the test early.
// unique_ptr does not call this for a null pointer.
struct CtxFree {
    void operator()(telva_context *c) const { telva_context_free(c); }
};
using Ctx = std::unique_ptr<telva_context, CtxFree>;

class DeLayouts : public ephem_test::EphemerisTest {};

// Opens the bundled file and a re-packed copy side by side and evaluates both at the same dates,
// first through the held record, then through the public call, then through the default context.
// The coefficients are the same numbers in other places, so the results must be equal with == and
// not merely close.
TEST_F(DeLayouts, RepackedFilesReadBackTheBundledValues) {
    REQUIRE_BUNDLED();
    const spk_test::De405 de = spk_test::read_de405(ephem_test::bundled_path());
    ASSERT_GT(de.count, 0);
    struct Case {
        const char *what;
        spk_test::DeSpec spec;
        int record;        // doubles per record the header gives
        bool librations;   // item 12 present
        bool extra_items;  // items 13 and 14 present
    };
    // The record lengths follow from the items. The mantle item repeats the librations' 10 * 4 * 3
    // = 120 doubles and the TT-TDB item one nutation series of 10 * 4 = 40, so 1018 + 160 = 1178.
    // Without librations it is 1018 - 120 = 898.
    const Case cases[] = {
        {"DE43x-like, other byte order, items reordered",
         {430, 450, !spk_test::host_big(), {14, 10, 9, 13, 12, 11, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
         1178, true, true},
        {"DE43x-like, host order, no extra names",
         {440, 300, spk_test::host_big(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
         1178, true, true},
        {"DE200-like, no librations", {200, 300, spk_test::host_big(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
         898, false, false},
    };
    TempDir tmp;
    // The loader prints its messages to stdout; capturing keeps them out of the test's output and,
    // for the re-packed files, lets the text be compared.
    testing::internal::CaptureStdout();
    Ctx ref(telva_context_new(ephem_test::bundled_path().c_str()));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ref);
    ASSERT_NE(ref->reader.file->de(), nullptr);
    // A reference into ref's reader, so ref has to outlive the loop.
    const telva::ephem::DeFile &re = *ref->reader.file->de();
    for (const Case &c : cases) {
        const std::string path = tmp.file("repacked.bin");
        spk_test::save(path, spk_test::write_de(de, c.spec));
        testing::internal::CaptureStdout();
        Ctx k(telva_context_new(path.c_str()));
        const std::string said = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(k);
        // Another ephemeris number: used all the same, with the loader's message.
        EXPECT_EQ(telva_context_ephemeris_status(k.get()), TELVA_EPH_LOAD_OPEN_OR_DENUM) << c.what;
        EXPECT_EQ(said, "\n Opened wrong file: " + path + " for ephemeris: 405.\n") << c.what;
        ASSERT_TRUE(k->reader.file) << c.what;
        ASSERT_NE(k->reader.file->de(), nullptr) << c.what;
        const telva::ephem::DeFile &ke = *k->reader.file->de();
        EXPECT_EQ(ke.first_date(), re.first_date()) << c.what;
        EXPECT_EQ(ke.last_date(), re.last_date()) << c.what;
        EXPECT_EQ(telva::ephem::item_present(ke.item(12)), c.librations) << c.what;
        EXPECT_EQ(telva::ephem::item_present(ke.item(14)), c.extra_items) << c.what;
        long long last_end = 0;
        for (int i = 0; i < 15; ++i) {
            const auto &it = ke.item(i);
            // The start counts from 1, so start - 1 plus the item's size is the number of doubles
            // up to its end; the largest such end must be the record length. The order of the
            // items does not matter to a maximum. 1LL makes the product 64 bits wide.
            last_end = std::max<long long>(last_end, it.start - 1 + 1LL * it.n * it.g * telva::ephem::components_of(i));
        }
        EXPECT_EQ(last_end, c.record) << c.what;

        int compared = 0;
        // 5.3 does not divide the 32 days of a record, so the samples fall at changing places
        // within the records and their subintervals.
        for (double t = re.first_date(); t <= re.last_date(); t += 5.3) {
            // The record that covers t has to be fetched into held first; the evaluations below
            // read from there. Each reader has its own.
            ASSERT_EQ(telva::ephem::require_record(&re, ref->reader.held, t), telva::ephem::Access::ok);
            ASSERT_EQ(telva::ephem::require_record(&ke, k->reader.held, t), telva::ephem::Access::ok) << c.what << " " << t;
            for (int item = 0; item <= 10; ++item) {
                stateType a{}, b{};
                telva::ephem::state_from_held(re, ref->reader.held, t, item, a);
                telva::ephem::state_from_held(ke, k->reader.held, t, item, b);
                for (int i = 0; i < 3; ++i) {
                    ASSERT_EQ(a.Position[i], b.Position[i]) << c.what << " item " << item << " at " << t;
                    ASSERT_EQ(a.Velocity[i], b.Velocity[i]) << c.what << " item " << item << " at " << t;
                }
            }
            // lib2 starts with 7s as a marker, so the check below can tell an untouched array from
            // one filled with zeros.
            double nut[2], nut2[2], lib[3], lib2[3] = {7, 7, 7}, mantle[3], tt[1];
            ASSERT_TRUE(telva::ephem::values_from_held(re, ref->reader.held, t, 11, nut));
            ASSERT_TRUE(telva::ephem::values_from_held(ke, k->reader.held, t, 11, nut2));
            EXPECT_EQ(nut[0], nut2[0]);
            EXPECT_EQ(nut[1], nut2[1]);
            ASSERT_TRUE(telva::ephem::values_from_held(re, ref->reader.held, t, 12, lib));
            EXPECT_EQ(telva::ephem::values_from_held(ke, k->reader.held, t, 12, lib2), c.librations);
            if (c.librations) {
                EXPECT_EQ(lib[2], lib2[2]);
            } else {
                EXPECT_EQ(lib2[0], 7.0) << "an absent item writes nothing";
            }
            if (c.extra_items) {
                ASSERT_TRUE(telva::ephem::values_from_held(ke, k->reader.held, t, 13, mantle));
                ASSERT_TRUE(telva::ephem::values_from_held(ke, k->reader.held, t, 14, tt));
                EXPECT_EQ(mantle[1], lib[1]) << "the mantle item carries the librations' series";
                EXPECT_EQ(tt[0], nut[0]) << "the TT-TDB item carries the first nutation series";
            }
            // The public path, all targets and centres, bit for bit.
            for (int targ = 0; targ <= 10; ++targ) {
                double p1[3], v1[3], p2[3], v2[3];
                ASSERT_EQ(jpleph_r(ref.get(), t, targ, 10, p1, v1), 0);
                ASSERT_EQ(jpleph_r(k.get(), t, targ, 10, p2, v2), 0);
                EXPECT_EQ(p1[0], p2[0]);
                EXPECT_EQ(v1[2], v2[2]);
            }
            ++compared;
        }
        // The file's 36576 days at steps of 5.3 give about 6900 samples. The bound makes sure that
        // the loop really went through the whole span.
        EXPECT_GT(compared, 6000) << c.what;

        // The default context and the exported header copies, in host values.
        testing::internal::CaptureStdout();
        const int status = Initialize_Ephemeris(path.c_str());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, TELVA_EPH_LOAD_OPEN_OR_DENUM) << c.what;
        // These are copies of header fields. For the file in the other byte order they come out
        // right only if they were swapped on the way.
        EXPECT_EQ(ss[2], 32.0) << c.what;
        EXPECT_EQ(ipt[0][0], ke.item(0).start) << c.what;
        EXPECT_EQ(lpt[1], c.librations ? 10 : 0) << c.what;
        EXPECT_NEAR(em_ratio, 81.30056, 1e-9) << c.what;
        double lib3[3] = {7, 7, 7};
        Interpolate_Libration(2451545.0, 12, lib3);
        // The marker 7 must survive exactly when the file has no librations.
        EXPECT_EQ(lib3[0] == 7.0, !c.librations) << c.what;
    }
}

// Headers of other layouts that do not fit together are refused.
TEST_F(DeLayouts, InconsistentTriplesAreRefused) {
    REQUIRE_BUNDLED();
    spk_test::De405 de = spk_test::read_de405(ephem_test::bundled_path());
    // Three records keep the files small. The count and the array must be cut together, as the
    // writer is given both.
    de.count = 3;
    de.records.resize(3 * spk_test::kDe405Doubles);
    const spk_test::DeSpec spec{430, 450, spk_test::host_big(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}};
    const std::vector<char> good = spk_test::write_de(de, spec);
    // The thirteenth triple ends at 2844 + 12 = 2856. The 50 names beyond the first 400 follow at
    // 6 bytes each, which puts the triples of items 13 and 14 at 3156.
    const std::size_t extra = 2856 + 50 * 6;  // triples of items 13 and 14
    struct Case {
        const char *what;
        std::size_t at;
        std::int32_t value;
        int status;
    };
    // A triple is 12 bytes: start at +0, N at +4, G at +8. Item 4 moved to 3 lands on item 0. Item
    // 14 at 1170 would end at 1170 - 1 + 40 = 1209, beyond 1178, and at 2 it would cover a date.
    // With 401 names the last two triples are looked for at 2856 + 6, among the names.
    const Case cases[] = {
        {"intact", 0, 0, TELVA_EPH_LOAD_OPEN_OR_DENUM},
        {"nutations absent", 2696 + 12 * 11 + 4, 0, TELVA_EPH_LOAD_BAD_HEADER},
        {"two items overlap", 2696 + 12 * 4, 3, TELVA_EPH_LOAD_BAD_HEADER},
        {"TT-TDB past the record", extra + 12, 1170, TELVA_EPH_LOAD_BAD_HEADER},
        {"TT-TDB start 2", extra + 12, 2, TELVA_EPH_LOAD_BAD_HEADER},
        {"mantle N huge", extra + 4, 0x7fffffff, TELVA_EPH_LOAD_BAD_HEADER},
        {"mantle G huge", extra + 8, 0x7fffffff, TELVA_EPH_LOAD_BAD_HEADER},
        {"names past any record", 2676, 0x7fffffff, TELVA_EPH_LOAD_BAD_HEADER},
        // Items 13 and 14 then read as absent (zeros): records of 1018 doubles, the first of
        // which has no usable span in this file.
        {"fewer names: triples read from the names", 2676, 401, TELVA_EPH_LOAD_NO_DATA},
    };
    TempDir tmp;
    for (const Case &c : cases) {
        std::vector<char> bytes = good;
        // Offset 0 marks the intact case. The other values can be copied in as they are because
        // the file was written in host byte order.
        if (c.at != 0) std::memcpy(bytes.data() + c.at, &c.value, 4);
        const std::string path = tmp.file("layout.bin");
        spk_test::save(path, bytes);
        testing::internal::CaptureStdout();
        const int status = Initialize_Ephemeris(path.c_str());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status) << c.what;
        // A file cut inside its longer record 2 is short there, not at the DE405 length.
        if (c.at == 0) {
            // Record 1 is whole and record 2 has 1019 of its 1178 doubles. A reader that used the
            // DE405 length of 1018 would find enough bytes and miss the cut.
            bytes.resize(1178 * 8 + 1018 * 8 + 8);
            spk_test::save(path, bytes);
            EXPECT_EQ(Initialize_Ephemeris(path.c_str()), TELVA_EPH_LOAD_SHORT_RECORD2);
        }
    }
}

}  // namespace
