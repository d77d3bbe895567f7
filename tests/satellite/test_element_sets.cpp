// Element-set files: one satellite written as a TLE, a three-line TLE and OMM in CSV, XML
// and JSON gives one orbit; damaged sets are reported by line and skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "satellite/element_sets.hpp"
#include "satellite/sgp4.hpp"

using namespace telva::satellite;

namespace {

const char *kLine1 = "1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753";
const char *kLine2 = "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667";

const char *kCsv =
    "OBJECT_NAME,OBJECT_ID,EPOCH,MEAN_MOTION,ECCENTRICITY,INCLINATION,RA_OF_ASC_NODE,ARG_OF_PERICENTER,"
    "MEAN_ANOMALY,EPHEMERIS_TYPE,CLASSIFICATION_TYPE,NORAD_CAT_ID,ELEMENT_SET_NO,REV_AT_EPOCH,BSTAR,"
    "MEAN_MOTION_DOT,MEAN_MOTION_DDOT\n"
    "VANGUARD 1,1958-002B,2000-06-27T18:50:19.733568,10.82419157,.1859667,34.2682,348.7242,331.7664,"
    "19.3264,0,U,5,475,41366,.28098E-4,.23E-6,0\n";

const char *kXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ndm><omm id=\"CCSDS_OMM_VERS\" version=\"2.0\"><header><CREATION_DATE/></header>\n"
    "<body><segment><metadata><OBJECT_NAME>VANGUARD 1</OBJECT_NAME><OBJECT_ID>1958-002B</OBJECT_ID>\n"
    "<CENTER_NAME>EARTH</CENTER_NAME><REF_FRAME>TEME</REF_FRAME><TIME_SYSTEM>UTC</TIME_SYSTEM>\n"
    "<MEAN_ELEMENT_THEORY>SGP4</MEAN_ELEMENT_THEORY></metadata><data><meanElements>\n"
    "<EPOCH>2000-06-27T18:50:19.733568</EPOCH><MEAN_MOTION>10.82419157</MEAN_MOTION>\n"
    "<ECCENTRICITY>.1859667</ECCENTRICITY><INCLINATION>34.2682</INCLINATION>\n"
    "<RA_OF_ASC_NODE>348.7242</RA_OF_ASC_NODE><ARG_OF_PERICENTER>331.7664</ARG_OF_PERICENTER>\n"
    "<MEAN_ANOMALY>19.3264</MEAN_ANOMALY></meanElements><tleParameters>\n"
    "<EPHEMERIS_TYPE>0</EPHEMERIS_TYPE><CLASSIFICATION_TYPE>U</CLASSIFICATION_TYPE>\n"
    "<NORAD_CAT_ID>5</NORAD_CAT_ID><ELEMENT_SET_NO>475</ELEMENT_SET_NO><REV_AT_EPOCH>41366</REV_AT_EPOCH>\n"
    "<BSTAR>.28098E-4</BSTAR><MEAN_MOTION_DOT>.23E-6</MEAN_MOTION_DOT><MEAN_MOTION_DDOT>0</MEAN_MOTION_DDOT>\n"
    "</tleParameters></data></segment></body></omm></ndm>\n";

const char *kJson =
    "[{\"OBJECT_NAME\":\"VANGUARD 1\",\"OBJECT_ID\":\"1958-002B\",\"EPOCH\":\"2000-06-27T18:50:19.733568\","
    "\"MEAN_MOTION\":10.82419157,\"ECCENTRICITY\":0.1859667,\"INCLINATION\":34.2682,"
    "\"RA_OF_ASC_NODE\":348.7242,\"ARG_OF_PERICENTER\":331.7664,\"MEAN_ANOMALY\":19.3264,"
    "\"EPHEMERIS_TYPE\":0,\"CLASSIFICATION_TYPE\":\"U\",\"NORAD_CAT_ID\":5,\"ELEMENT_SET_NO\":475,"
    "\"REV_AT_EPOCH\":41366,\"BSTAR\":2.8098e-05,\"MEAN_MOTION_DOT\":2.3e-07,\"MEAN_MOTION_DDOT\":0}]";

// Runs a set through the model to the state at the given minutes from its epoch. The checks are
// EXPECT and not ASSERT because gtest's ASSERT macros return without a value, which a function
// returning State can't do.
State at(const ElementSet &set, double minutes) {
    Sgp4 model;
    EXPECT_EQ(model.initialise(mean_elements(set), Gravity::wgs72, OpsMode::improved), kSgp4Ok);
    State s;
    EXPECT_EQ(model.propagate(minutes, s), kSgp4Ok);
    return s;
}

} // namespace

// The formats are compared by the orbit they produce as well as by their fields, so a slip in
// units or in an exponent shows as a displaced satellite even where no field is checked directly.
TEST(ElementSetFiles, EveryFormGivesTheSameOrbit) {
    const std::string tle = std::string(kLine1) + "\n" + kLine2 + "\n";
    const std::string three = "VANGUARD 1\n" + tle;
    const struct {
        const char *what;
        std::string text;
        SetFormat format;
    } cases[] = {{"TLE", tle, SetFormat::tle},
                 {"three-line TLE", three, SetFormat::tle},
                 {"OMM CSV", kCsv, SetFormat::omm_csv},
                 {"OMM XML", kXml, SetFormat::omm_xml},
                 {"OMM JSON", kJson, SetFormat::omm_json}};
    // No format is passed here or in the loop, so the reader has to recognise each text by itself.
    // The plain TLE is the reference for the other forms.
    const SetsRead ref = read_element_sets(tle);
    ASSERT_EQ(ref.sets.size(), 1u);
    // 1440 minutes is one day after the epoch, long enough for a small difference in mean motion
    // to grow into a visible distance along the track.
    const State expected = at(ref.sets[0], 1440.0);
    for (const auto &c : cases) {
        const SetsRead r = read_element_sets(c.text);
        EXPECT_EQ(r.format, c.format) << c.what;
        // A fatal check, since sets[0] is read next. The message looks at bad[0] only when there
        // is one, so a failure with no report doesn't index an empty vector.
        ASSERT_EQ(r.sets.size(), 1u) << c.what << (r.bad.empty() ? "" : ": " + r.bad[0].reason);
        EXPECT_TRUE(r.bad.empty()) << c.what;
        const ElementSet &s = r.sets[0];
        EXPECT_EQ(s.catalog_number, 5) << c.what;
        // Exact equality is right here: a Julian date at midnight ends in .5, which a double holds
        // exactly. The time of day is kept apart in epoch_fraction, where 1e-11 day is about a
        // microsecond.
        EXPECT_EQ(s.epoch_jd, 2451722.5) << c.what;
        EXPECT_NEAR(s.epoch_fraction, 0.78495062, 1e-11) << c.what;
        // A plain two-line set has no name to check. The three-line form has the same SetFormat,
        // so it is told apart by its text.
        if (c.format != SetFormat::tle || c.text == three) {
            EXPECT_EQ(s.name, "VANGUARD 1") << c.what;
        }
        const State got = at(s, 1440.0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(got.r[i], expected.r[i], 1e-6) << c.what;  // km: 1 mm
            EXPECT_NEAR(got.v[i], expected.v[i], 1e-9) << c.what;
        }
    }
}

// Each text holds one good set and one damaged one, so one set read and one report together show
// that the reader recovered and went on.
TEST(ElementSetFiles, DamagedSetsReportedByLineAndSkipped) {
    std::string bad_sum = kLine1;
    // Index 68 is column 69, the checksum. The digits still add up to 133, so the right digit is 3
    // and 0 must be refused.
    bad_sum[68] = '0';
    const std::string good = std::string(kLine1) + "\n" + kLine2 + "\n";
    const struct {
        const char *what;
        std::string text;
        long line;
        const char *reason;
    } cases[] = {
        {"checksum", "A\n" + bad_sum + "\n" + kLine2 + "\n" + good, 1, "checksum"},
        {"line 2 missing", std::string(kLine1) + "\n\n" + good, 1, "without its line 2"},
        {"CSV row short", std::string(kCsv) + "X,1999-001A,2000-01-01T00:00:00\n", 3, "fields"},
        {"CSV bad epoch",
         std::string(kCsv) + "X,Y,2000-02-30T00:00:00,10,.1,34,348,331,19,0,U,6,1,1,0,0,0\n", 3, "EPOCH"},
        {"CSV eccentricity 1",
         std::string(kCsv) + "X,Y,2000-02-01T00:00:00,10,1.0,34,348,331,19,0,U,6,1,1,0,0,0\n", 3, "ECCENTRICITY"},
        {"JSON no mean motion",
         "[" + std::string(kJson).substr(1, std::string(kJson).size() - 2) +
             ",\n{\"EPOCH\":\"2000-06-27T18:50:19\",\"ECCENTRICITY\":0.1}]",
         2, "MEAN_MOTION"},
    };
    for (const auto &c : cases) {
        const SetsRead r = read_element_sets(c.text);
        EXPECT_EQ(r.sets.size(), 1u) << c.what;
        ASSERT_EQ(r.bad.size(), 1u) << c.what;
        EXPECT_EQ(r.bad[0].line, c.line) << c.what << ": " << r.bad[0].reason;
        // The reason is matched by a fragment, so the wording of a message may change as long as
        // it still names the field or the cause.
        EXPECT_NE(r.bad[0].reason.find(c.reason), std::string::npos) << c.what << ": " << r.bad[0].reason;
    }
    // Asked not to check the sum, the damaged set is read too.
    EXPECT_EQ(read_element_sets("A\n" + bad_sum + "\n" + kLine2 + "\n", SetFormat::automatic, false).sets.size(), 1u);
    // Not JSON at all: one error for the whole text.
    const SetsRead broken = read_element_sets("[{\"EPOCH\": \"2000-01-01\",");
    EXPECT_TRUE(broken.sets.empty());
    ASSERT_EQ(broken.bad.size(), 1u);
    EXPECT_EQ(broken.bad[0].line, 0);
}

// The rows cover a trailing Z, a day-of-year date (2000-179 is June 27), a date without a time,
// and February 29 in a leap year and in a common one. Hour 24 and trailing junk are refused.
TEST(ElementSetFiles, IsoEpochs) {
    const struct {
        const char *text;
        bool ok;
        double day, fraction;
    } cases[] = {
        {"2000-06-27T18:50:19.733568", true, 2451722.5, 67819.733568 / 86400.0},
        {"2000-06-27T18:50:19.733568Z", true, 2451722.5, 67819.733568 / 86400.0},
        {"2000-179T12:00:00", true, 2451722.5, 0.5},
        {"2024-02-29", true, 2460369.5, 0.0},
        {"2023-02-29T00:00:00", false, 0, 0},
        {"2000-06-27T24:00:00", false, 0, 0},
        {"2000-06-27T12:00:0x", false, 0, 0},
        {"June 27", false, 0, 0},
    };
    for (const auto &c : cases) {
        double day = 0, fraction = 0;
        EXPECT_EQ(parse_iso_epoch(c.text, day, fraction), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(day, c.day) << c.text;
            // Such a tight bound works only because day and fraction come back separately. Doubles
            // near 2451722.5 are about 4.7e-10 day apart, some 40 microseconds, so a single
            // combined date would lose the last digits.
            EXPECT_NEAR(fraction, c.fraction, 1e-15) << c.text;
        }
    }
}

// Hostile two-line sets: each row damages the good set in one way and names the status and
// the field the parser must give (or, for the rows it accepts, what it must read).
TEST(ElementSetFiles, HostileTwoLineSets) {
    const std::string l1 = kLine1, l2 = kLine2;
    // Overwrites characters from a column counted from 1, as TLE columns are, and keeps the line's
    // length as long as the text fits. So with(l2, 9, "190.0000") replaces columns 9 to 16, the
    // inclination, and shifts nothing after them. The line is taken by value, so l1 and l2 stay
    // good for the next row.
    auto with = [](std::string line, int column, const std::string &text) {
        line.replace(static_cast<size_t>(column - 1), text.size(), text);
        return line;
    };
    const struct {
        const char *what;
        std::string line1, line2;
        // Off for the rows aimed at a field, because an edited line generally no longer agrees
        // with its checksum digit and the sum could be blamed first.
        bool check_sum;
        // kTleField is for text that doesn't read as the field's form, such as "     nan", and
        // kTleRange for a number that reads but is out of bounds, such as an inclination of 190.
        int status;
        const char *field;  // "" for none
    } cases[] = {
        {"line 2 cut at 60 columns", l1, l2.substr(0, 60), false, kTleLineLength, ""},
        {"line 1 empty", "", l2, false, kTleLineLength, ""},
        {"line 2 cut before its checksum", l1, l2.substr(0, 68), true, kTleLineLength, ""},
        {"checksum off by one", l1, with(l2, 69, "8"), true, kTleChecksum, ""},
        {"checksum not a digit", l1, with(l2, 69, "x"), true, kTleChecksum, ""},
        {"lines in the wrong order", l2, l1, false, kTleLineNumber, ""},
        {"letter in the eccentricity", l1, with(l2, 29, "x"), false, kTleField, "eccentricity"},
        {"sign in the eccentricity", l1, with(l2, 27, "-"), false, kTleField, "eccentricity"},
        {"blank in the eccentricity", l1, with(l2, 30, " "), false, kTleField, "eccentricity"},
        {"NaN as the inclination", l1, with(l2, 9, "     nan"), false, kTleField, "inclination"},
        {"infinity as the mean motion", l1, with(l2, 53, "inf        "), false, kTleField, "mean motion"},
        {"two points in the node", l1, with(l2, 18, "348.72.2"), false, kTleField, "node"},
        {"exponent sign not a sign", with(l1, 54, " 28098x4"), l2, false, kTleField, "B*"},
        {"exponent not a digit", with(l1, 54, " 28098-x"), l2, false, kTleField, "B*"},
        {"blank inside a mantissa", with(l1, 45, " 12 45-5"), l2, false, kTleField, "second derivative"},
        {"letter in the epoch", with(l1, 21, "00x79.78495062"), l2, false, kTleField, "epoch"},
        {"epoch day 367", with(l1, 21, "367.00000000"), l2, false, kTleRange, "epoch"},
        {"inclination 190", l1, with(l2, 9, "190.0000"), false, kTleRange, "inclination"},
        {"mean motion zero", l1, with(l2, 53, " 0.00000000"), false, kTleRange, "mean motion"},
        {"Alpha-5 I (not used)", with(l1, 3, "I0005"), with(l2, 3, "I0005"), false, kTleField, "catalog"},
        {"Alpha-5 O (not used)", with(l1, 3, "O0005"), with(l2, 3, "O0005"), false, kTleField, "catalog"},
        {"Alpha-5 letter then blank", with(l1, 3, "A 005"), with(l2, 3, "A 005"), false, kTleField, "catalog"},
        {"Alpha-5 two letters", with(l1, 3, "AB005"), with(l2, 3, "AB005"), false, kTleField, "catalog"},
        {"Alpha-5 on one line only", with(l1, 3, "A0005"), l2, false, kTleCatalogNumbers, ""},
        {"catalogue number blank", with(l1, 3, "     "), with(l2, 3, "     "), false, kTleField, "catalog"},
    };
    for (const auto &c : cases) {
        ElementSet set;
        std::string field;
        EXPECT_EQ(parse_tle(c.line1, c.line2, c.check_sum, set, &field), c.status) << c.what;
        // An empty expected name is found at position 0 of any string, so rows with "" pass here
        // whatever the field says.
        EXPECT_NE(field.find(c.field), std::string::npos) << c.what << ": " << field;
    }

    // Accepted: the Alpha-5 ends (A0000 = 100000, Z9999 = 339999, J after I skipped), the
    // largest B* the field can write, and the satellite's model then either fails with a
    // status or gives a finite state.
    const struct {
        const char *number;
        long value;
    } alpha5[] = {{"A0000", 100000}, {"H9999", 179999}, {"J0000", 180000}, {"P0000", 230000}, {"Z9999", 339999}};
    for (const auto &a : alpha5) {
        ElementSet set;
        ASSERT_EQ(parse_tle(with(l1, 3, a.number), with(l2, 3, a.number), false, set), kTleOk) << a.number;
        EXPECT_EQ(set.catalog_number, a.value) << a.number;
    }
    // The field has an implied leading point and a power of ten, so " 99999+9" is 0.99999e9 and "
    // 99999-9" is 0.99999e-9. All three are eight characters, filling columns 54 to 61.
    for (const char *bstar : {" 99999+9", "-99999+9", " 99999-9"}) {
        ElementSet set;
        ASSERT_EQ(parse_tle(with(l1, 54, bstar), l2, false, set), kTleOk) << bstar;
        Sgp4 model;
        const int st = model.initialise(mean_elements(set), Gravity::wgs72, OpsMode::improved);
        for (double minutes : {0.0, 1440.0}) {
            State s;
            // The model is run only if it initialised or reported decay; any other status is
            // carried over as the result. The state is examined for those same two statuses alone,
            // since an error promises nothing about s.
            const int ps = st == kSgp4Ok || st == kSgp4Decayed ? model.propagate(minutes, s) : st;
            if (ps == kSgp4Ok || ps == kSgp4Decayed) {
                for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(s.r[i]) && std::isfinite(s.v[i])) << bstar;
            }
        }
    }
}

// Hostile files: each row is one text with one damaged set among good ones (or a damaged
// whole); the good sets are read, and the damaged one reported on its line with its reason.
TEST(ElementSetFiles, HostileFiles) {
    const std::string good = std::string(kLine1) + "\n" + kLine2 + "\n";
    const std::string csv_row = "X,Y,2000-02-01T00:00:00,10,.1,34,348,331,19,0,U,6,1,1,0,0,0\n";
    // Puts one damaged row after the good CSV. The commas in the search text pin the field: ",10,"
    // can only be the mean motion. The text must occur in csv_row, or replace throws on the npos
    // position.
    auto csv_with = [&](const std::string &from, const std::string &to) {
        std::string row = csv_row;
        row.replace(row.find(from), from.size(), to);
        return std::string(kCsv) + row;
    };
    std::string xml_second = kXml;
    const struct {
        const char *what;
        std::string text;
        size_t sets;
        long line;
        // An empty reason marks a row that must be read without any report. The hexadecimal
        // eccentricity is one: 0x1p-3 is 0.125, a valid value, so both sets are expected.
        const char *reason;
        // Rows leave this out unless they differ. Swapped lines give two reports, as neither line
        // finds its partner.
        size_t bad = 1;
    } cases[] = {
        {"lines swapped", std::string(kLine2) + "\n" + kLine1 + "\n" + good, 1, 1, "line 2 of a set without its line 1", 2},
        {"title line at the end", good + "LONELY\n", 1, 3, "name line without"},
        {"CSV NaN B*", csv_with(",0,0,0\n", ",nan,0,0\n"), 1, 3, "BSTAR is not a number"},
        {"CSV huge exponent", csv_with(",10,", ",1e400,"), 1, 3, "MEAN_MOTION is not a number"},
        {"CSV hex float", csv_with(",.1,", ",0x1p-3,"), 2, 0, ""},
        {"CSV huge element number", csv_with(",U,6,1,1,", ",U,6,1e300,1,"), 1, 3, "ELEMENT_SET_NO"},
        {"CSV negative revolution", csv_with(",U,6,1,1,", ",U,6,1,-1e300,"), 1, 3, "REV_AT_EPOCH"},
        {"CSV node 400", csv_with(",348,", ",400,"), 1, 3, "RA_OF_ASC_NODE"},
        {"CSV quote never closed", std::string(kCsv) + "\"X,Y,2000-02-01T00:00:00\n", 1, 3, "fields"},
        {"XML record not closed", std::string(kXml) + "\n<omm><EPOCH>2000-01-01</EPOCH>", 1, 15, "not closed"},
        {"XML leaf not closed", std::string(kXml) + "<omm><EPOCH>2000-01-01</omm>", 1, 14, "no EPOCH"},
        {"XML tag never ends", std::string(kXml) + "<omm><EPOCH</omm>", 1, 14, "no EPOCH"},
        {"JSON nested too deeply", "[" + std::string(100, '[') + std::string(100, ']') + "]", 0, 0, "nested too deeply"},
        {"JSON record of an array", "[" + std::string(kJson).substr(1, std::string(kJson).size() - 2) + ",\n[1]]", 1, 2,
         "not a JSON object"},
        {"JSON huge exponent", std::string(kJson).replace(std::string(kJson).find("2.8098e-05"), 10, "1e999999999"), 0,
         0, "a number too large"},
    };
    for (const auto &c : cases) {
        const SetsRead r = read_element_sets(c.text);
        EXPECT_EQ(r.sets.size(), c.sets) << c.what;
        if (*c.reason == '\0') {
            EXPECT_TRUE(r.bad.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(r.bad.size(), c.bad) << c.what;
        // Only the first report is compared in this loop, so a row with more than one needs its
        // own check for the rest.
        EXPECT_EQ(r.bad[0].line, c.line) << c.what << ": " << r.bad[0].reason;
        EXPECT_NE(r.bad[0].reason.find(c.reason), std::string::npos) << c.what << ": " << r.bad[0].reason;
    }
    // The swapped line 1 is reported too, on its own line.
    EXPECT_EQ(read_element_sets(cases[0].text).bad.at(1).line, 2);

    // Names that are not UTF-8 are read as Latin-1 and come out as UTF-8; UTF-8 stays as is.
    EXPECT_EQ(read_element_sets("Sat\xe9llite\n" + good).sets.at(0).name, "Sat\xc3\xa9llite");
    // C3 A9 is already valid UTF-8. Converting it again as Latin-1 would turn each byte into a
    // character of its own and give four bytes in place of two.
    EXPECT_EQ(read_element_sets("Sat\xc3\xa9llite\n" + good).sets.at(0).name, "Sat\xc3\xa9llite");
    // Index 1 is the appended row, after the good one. The single byte FF is not UTF-8; as Latin-1
    // it is U+00FF, which is written C3 BF.
    EXPECT_EQ(read_element_sets(csv_with("X,Y,", "\xff,\xe9,")).sets.at(1).name, "\xc3\xbf");
}

// Large hostile texts are read in time proportional to their size: each row would take
// minutes if a reader searched to the end of the text for every element, record or line.
TEST(ElementSetFiles, LargeHostileTextsInLinearTime) {
    std::string many_xml;
    // Each copy brings its own XML declaration and root, so the whole is not one well-formed
    // document, yet all 20000 records must be found.
    for (int i = 0; i < 20000; ++i) many_xml += std::string(kXml) + "\n";
    std::string many_tle;
    for (int i = 0; i < 100000; ++i) many_tle += std::string(kLine1) + "\n" + kLine2 + "\n";
    const struct {
        const char *what;
        std::string text;
        // Only the sets are counted. The rows expecting 0 are there to show that the reader comes
        // back at all, whatever it reports.
        size_t sets;
    } cases[] = {
        {"XML of 400000 unclosed elements", "<omm>" + std::string(400000, '<') + "</omm>", 0},
        {"XML of 2 MB nested elements", [] {
             std::string s = "<omm>";
             // Nothing closes these elements before the end of the record. Looking for the end of
             // each one through the rest of the text would take about 400000 times 600000 steps,
             // or 2.4e11.
             for (int i = 0; i < 400000; ++i) s += "<a>";
             return s + "</omm>";
         }(), 0},
        {"XML value of 2 MB of '&'", "<omm><OBJECT_NAME>" + std::string(2000000, '&') + "</OBJECT_NAME></omm>", 0},
        {"XML of 20000 records", many_xml, 20000},
        {"TLE of 100000 sets", many_tle, 100000},
        {"TLE of 4 MB of blank lines", std::string(4000000, '\n') + many_tle.substr(0, 140), 1},
    };
    for (const auto &c : cases) {
        // The steady clock can't be moved by a change of the system time. The texts are built
        // beforehand, so only the reading is timed.
        const auto start = std::chrono::steady_clock::now();
        const SetsRead r = read_element_sets(c.text);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.sets.size(), c.sets) << c.what;
        // A bound on a hang, not a speed check: each row takes well under a second.
        EXPECT_LT(seconds, 20.0) << c.what;
    }
}
