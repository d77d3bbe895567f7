// Pointer strings, the type-name equivalence registry and the table of live records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "python/live_records.hpp"
#include "python/pointer_string.hpp"

namespace {

using telva::py::parse_pointer_string;
using telva::py::pointer_string;
using telva::py::TypeRegistry;

// The parser consults the process-wide registry on a mismatch; fill it as the module does.
class PointerStrings : public ::testing::Test {
protected:
    // GoogleTest runs this once, before the first test of the suite. The registrations then stay
    // in the process-wide registry, whereas the TypeRegistry tests below build registries of their
    // own and do not depend on it.
    static void SetUpTestSuite() { telva::py::register_module_equivalences(telva::py::type_registry()); }
};

TEST_F(PointerStrings, WriterFormat) {
    struct Case {
        std::uintptr_t address;
        const char *type;
        const char *text;
    };
    // The type string brings its own leading underscore, so 0x1a2b with "_body_p" becomes "_" +
    // "1a2b" + "_body_p". Digits are lowercase hex without leading zeros. Address zero drops the
    // type altogether and is written as NULL.
    const Case cases[] = {
        {0x1a2b, "_body_p", "_1a2b_body_p"},
        {0x1, "_site_info_p", "_1_site_info_p"},
        {0x10, "_cat_entry_p", "_10_cat_entry_p"},
        {0xffffffffffffffffu, "_cat_entry_p", "_ffffffffffffffff_cat_entry_p"},
        {0x7f0012345670u, "", "_7f0012345670"},
        {0, "_body_p", "NULL"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pointer_string(c.address, c.type), c.text) << std::hex << c.address;
        char buf[telva::py::kPointerBufferSize];
        // Filling the buffer with 'x' means the string comparison holds only if the writer puts
        // down its own terminator.
        std::memset(buf, 'x', sizeof buf);
        telva::py::write_pointer_string(buf, sizeof buf, c.address, c.type);
        EXPECT_STREQ(buf, c.text);
    }
    // The longest handle of the module: 29 characters.
    EXPECT_EQ(pointer_string(0xffffffffffffffffu, "_site_info_p").size(), 29u);
    // One underscore, four digits and the seven characters of "_body_p" make 12. The maximum above
    // adds up the same way: 1 + 16 + 12 = 29.
    EXPECT_EQ(pointer_string(0x1a2b, "_body_p").size(), 12u);
}

TEST_F(PointerStrings, WriterNeverOverrunsItsBuffer) {
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    // A size of 6 leaves room for five characters and the terminator, which is exactly "_1a2b", so
    // the whole type is cut off. The byte just past the given size must keep its 'x'.
    telva::py::write_pointer_string(buf, 6, 0x1a2b, "_body_p");
    EXPECT_STREQ(buf, "_1a2b");
    EXPECT_EQ(buf[6], 'x');
    telva::py::write_pointer_string(buf, 0, 0x1a2b, "_body_p"); // writes nothing
    // With size 0 not even a terminator may be written, so the underscore from the previous call
    // must still be there.
    EXPECT_EQ(buf[0], '_');
}

TEST_F(PointerStrings, ParserOutcomes) {
    struct Case {
        const char *text;
        const char *expected;
        bool ok;
        std::uintptr_t address; // checked when ok
        const char *rest;       // the unmatched part returned on failure
    };
    // Each digit shifts the number by four bits, so a 64-bit address keeps the last 16 of the 23
    // digits: thirteen f's and then 123. The string needs a name of its own because the table
    // below stores only its c_str() pointer.
    const std::string long_hex = "_" + std::string(20, 'f') + "123_body_p"; // 23 digits: wraps
    // An underscore or any other character outside 0-9 and a-f ends the number, and what follows
    // is compared with the expected type. Text that neither starts with an underscore nor equals
    // NULL is handed back whole as the unmatched rest.
    const Case cases[] = {
        {"_1a2b_body_p", "_body_p", true, 0x1a2b, nullptr},
        {"NULL", "_body_p", true, 0, nullptr},
        {"NULL", "_cat_entry_p", true, 0, nullptr},
        {"NULL", "", true, 0, nullptr},
        {"__body_p", "_body_p", true, 0, nullptr},  // no digits: address zero
        {"_0_body_p", "_body_p", true, 0, nullptr},
        {"_0001a2b_body_p", "_body_p", true, 0x1a2b, nullptr},
        {long_hex.c_str(), "_body_p", true, 0xfffffffffffff123u, nullptr},
        {"_ffffffffffffffff_site_info_p", "_site_info_p", true, 0xffffffffffffffffu, nullptr},
        {"_1A2B_body_p", "_body_p", false, 0, "A2B_body_p"}, // uppercase ends the number
        {"_1a2b_cat_entry_p", "_body_p", false, 0, "_cat_entry_p"},
        {"_1a2b_body_px", "_body_p", false, 0, "_body_px"},
        {"_1a2b_body_", "_body_p", false, 0, "_body_"},
        {"_1a2b", "_body_p", false, 0, ""},
        {"", "_body_p", false, 0, ""},
        {"null", "_body_p", false, 0, "null"},
        {"0", "_body_p", false, 0, "0"},
        {"NULL_body_p", "_body_p", false, 0, "NULL_body_p"},
        {"NULLx", "_body_p", false, 0, "NULLx"},
        {" _1a2b_body_p", "_body_p", false, 0, " _1a2b_body_p"},
        {"_1a2b_body_p", "_cat_entry_p", false, 0, "_body_p"},
        {"_1a2b\xc3\xa9_body_p", "_body_p", false, 0, "\xc3\xa9_body_p"},
    };
    for (const Case &c : cases) {
        // The odd starting value shows that the parser really stores the address: for "NULL" and
        // "__body_p" it has to replace 12345 with zero.
        std::uintptr_t address = 12345;
        // A null return means success. Otherwise the pointer leads to the part that did not match,
        // and the address is not checked.
        const char *rest = parse_pointer_string(c.text, &address, c.expected);
        if (c.ok) {
            EXPECT_EQ(rest, nullptr) << c.text << " against " << c.expected;
            EXPECT_EQ(address, c.address) << c.text;
        } else {
            ASSERT_NE(rest, nullptr) << c.text << " against " << c.expected;
            EXPECT_STREQ(rest, c.rest) << c.text;
        }
    }
}

TEST_F(PointerStrings, RoundTripOverManyAddresses) {
    const char *types[] = {"_body_p", "_site_info_p", "_cat_entry_p"};
    std::uintptr_t a = 1;
    // The sequence runs 1, 10, 37, 118 and so on, passing 2^64 before the 64 steps are over.
    // Unsigned arithmetic wraps there by definition, so the addresses go from a single digit up to
    // the full width.
    for (int i = 0; i < 64; ++i, a = a * 3 + 7) {
        for (const char *type : types) {
            std::uintptr_t back = 0;
            const std::string text = pointer_string(a, type);
            EXPECT_EQ(parse_pointer_string(text.c_str(), &back, type), nullptr) << text;
            EXPECT_EQ(back, a) << text;
        }
    }
}

TEST_F(PointerStrings, ModuleEquivalences) {
    struct Case {
        const char *carried;
        const char *expected;
        bool ok;
    };
    // A pair swaps one base name for another, and the text behind the base name must be the same
    // on both sides. "_unsigned_long_pp" fails against "_long_p" because "_pp" differs from "_p".
    // Only one swap is made, so "_signed_int" does not reach "_unsigned_int" by way of "_int".
    const Case cases[] = {
        {"_unsigned_long_p", "_long_p", true},
        {"_signed_long_p", "_long_p", true},
        {"_long_p", "_signed_long_p", true},
        {"_long_p", "_unsigned_long_p", true},
        {"_short_p", "_long_p", false},
        {"_unsigned_short_p", "_short_p", true},
        {"_signed_short_p", "_short_p", true},
        {"_short_p", "_unsigned_short_p", true},
        {"_short_p", "_signed_short_p", true},
        {"_unsigned_int_p", "_int_p", true},
        {"_int_p", "_unsigned_int_p", true},
        {"_int_p", "_signed_int_p", true},
        {"_signed_int_p", "_unsigned_int_p", false}, // equivalence is not transitive
        {"_unsigned_long_pp", "_long_p", false},     // the rest must carry over exactly
        {"_unsigned_long", "_long", true},           // empty rest
        {"_body_p", "_cat_entry_p", false},          // record types have no equivalences
        {"_unsigned_long_p", "_body_p", false},
    };
    for (const Case &c : cases) {
        // The type's leading underscore ends the number, so each case carries address 0x1f.
        const std::string text = "_1f" + std::string(c.carried);
        std::uintptr_t address = 0;
        const char *rest = parse_pointer_string(text.c_str(), &address, c.expected);
        EXPECT_EQ(rest == nullptr, c.ok) << c.carried << " where " << c.expected << " is expected";
        if (c.ok) {
            EXPECT_EQ(address, 0x1fu);
        }
        // Asking twice gives the same answer.
        EXPECT_EQ(parse_pointer_string(text.c_str(), &address, c.expected) == nullptr, c.ok);
    }
}

TEST(TypeRegistry, RegistrationIsIdempotentAndGrows) {
    TypeRegistry r;
    r.add("_a_x", "_b_x");
    r.add("_a_x", "_b_x");
    EXPECT_EQ(r.origin_count(), 1u);
    EXPECT_TRUE(r.accepts("_a_x_p", "_b_x_p"));
    // Beyond the first capacity of 64 origin names: every one still found after growth.
    std::vector<std::string> origins, aliases;
    for (int i = 0; i < 200; ++i) {
        // The closing underscore keeps any of these names from being a prefix of another: "_o1_"
        // does not begin "_o10_". Each lookup can therefore succeed only through its own pair.
        origins.push_back("_o" + std::to_string(i) + "_");
        aliases.push_back("_q" + std::to_string(i) + "_");
        r.add(origins.back().c_str(), aliases.back().c_str());
    }
    // The 200 new origins join "_a_x", which counted once although it was added twice.
    EXPECT_EQ(r.origin_count(), 201u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(r.accepts((origins[i] + "p").c_str(), (aliases[i] + "p").c_str())) << i;
        // Pairing each origin with the next one's alias must fail, and the remainder takes the
        // last origin back to alias 0. This would catch entries mixed up while the table grows.
        EXPECT_FALSE(r.accepts((origins[i] + "p").c_str(), (aliases[(i + 1) % 200] + "p").c_str())) << i;
    }
    // A registration after a lookup is seen by the next lookup.
    r.add("_late_", "_later_");
    EXPECT_TRUE(r.accepts("_late_p", "_later_p"));
}

TEST(TypeRegistry, ChainsInOrderAndPrefixOrigins) {
    TypeRegistry r;
    r.add("_x", "_y");
    r.add("_x", "_z");
    r.add("_xy", "_w");
    EXPECT_TRUE(r.accepts("_x_p", "_y_p"));
    EXPECT_TRUE(r.accepts("_x_p", "_z_p"));
    // "_x" is a prefix of "_xy_p" too: its chain gives "_yy_p" and "_zy_p".
    EXPECT_TRUE(r.accepts("_xy_p", "_w_p"));
    EXPECT_TRUE(r.accepts("_xy_p", "_yy_p"));
    EXPECT_TRUE(r.accepts("_xy_p", "_zy_p"));
    // No chain gives this name: "_xy" leaves the rest "_p" and yields "_w_p", while "_x" leaves
    // "y_p" and yields names in "_y" and "_z".
    EXPECT_FALSE(r.accepts("_xy_p", "_wy_p"));
    EXPECT_FALSE(r.accepts("_q_p", "_y_p"));

    // An origin name of one character is a prefix of every type string that begins with it.
    TypeRegistry one;
    one.add("_", "^");
    EXPECT_TRUE(one.accepts("_body_p", "^body_p"));
    // Here the origin uses up the whole string, so the rest is empty and the result is the bare
    // alias.
    EXPECT_TRUE(one.accepts("_", "^"));
    EXPECT_FALSE(one.accepts("xbody_p", "^body_p"));
}

TEST(TypeRegistry, LengthLimits) {
    TypeRegistry r;
    const std::string long_alias = "_" + std::string(254, 'l'); // 255 characters: refused
    r.add("_big", long_alias.c_str());
    EXPECT_FALSE(r.accepts("_big_p", (long_alias + "_p").c_str()));
    // A chain name of 255 or more fails the whole verification, even if a later one matches.
    r.add("_big", "_small");
    EXPECT_FALSE(r.accepts("_big_p", "_small_p"));

    TypeRegistry cut;
    const std::string alias = "_" + std::string(250, 'a');  // 251 characters
    cut.add("_o", alias.c_str());
    const std::string expected = "_o" + std::string(10, 'r'); // rest of 10 is cut to 4
    // The alias takes 251 characters and the built name stops at 255, so only four of the ten r's
    // fit. The shortened name is the one accepted, and the full one of 261 characters is not.
    EXPECT_TRUE(cut.accepts(expected.c_str(), (alias + "rrrr").c_str()));
    EXPECT_FALSE(cut.accepts(expected.c_str(), (alias + std::string(10, 'r')).c_str()));
}

TEST(LiveRecords, CreateFindRelease) {
    telva::py::LiveRecords live;
    body *b = live.create<body>();
    site_info *s = live.create<site_info>();
    cat_entry *c = live.create<cat_entry>();
    ASSERT_NE(b, nullptr);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(c, nullptr);
    // Fresh records are all zero bytes.
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(c);
    // ASSERT rather than EXPECT ends the test at the first non-zero byte instead of reporting
    // every one.
    for (std::size_t i = 0; i < sizeof *c; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    EXPECT_EQ(b->type, 0);
    EXPECT_EQ(b->name[0], '\0');
    EXPECT_EQ(s->pressure, 0.0);

    const auto ab = reinterpret_cast<std::uintptr_t>(b);
    const auto as = reinterpret_cast<std::uintptr_t>(s);
    // A lookup has to match both the address and the record type, so the same address gives the
    // record for body and null for the other two.
    EXPECT_EQ(live.find<body>(ab), b);
    EXPECT_EQ(live.find<site_info>(ab), nullptr); // live, but not of that type
    EXPECT_EQ(live.find<cat_entry>(ab), nullptr);
    EXPECT_EQ(live.find<site_info>(as), s);
    EXPECT_EQ(live.find<body>(0), nullptr);
    EXPECT_EQ(live.find<body>(ab + 1), nullptr);  // inside a record is not a record
    EXPECT_EQ(live.size(), 3u);

    EXPECT_FALSE(live.release<cat_entry>(ab)); // wrong type: nothing freed
    EXPECT_EQ(live.find<body>(ab), b);
    EXPECT_TRUE(live.release<body>(ab));
    EXPECT_FALSE(live.release<body>(ab));      // twice
    EXPECT_EQ(live.find<body>(ab), nullptr);
    EXPECT_FALSE(live.release<body>(0));
    // One release succeeded. The attempts with the wrong type, the freed address and address zero
    // must leave the count alone.
    EXPECT_EQ(live.size(), 2u);
}

TEST(LiveRecords, DistinctWhileAlive) {
    telva::py::LiveRecords live;
    std::vector<std::string> handles;
    for (int i = 0; i < 100; ++i) {
        // Nothing is released in the loop, so all 100 records are alive together and their handles
        // must differ.
        handles.push_back(pointer_string(reinterpret_cast<std::uintptr_t>(live.create<body>()), "_body_p"));
    }
    std::sort(handles.begin(), handles.end());
    // Sorting puts equal strings next to each other, so finding no equal neighbours proves that
    // there are no duplicates at all.
    EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end());
}

} // namespace
