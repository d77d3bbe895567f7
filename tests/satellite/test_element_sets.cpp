// Element-set files: one satellite written as a TLE, a three-line TLE and OMM in CSV, XML
// and JSON gives one orbit; damaged sets are reported by line and skipped.
#include <gtest/gtest.h>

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

State at(const ElementSet &set, double minutes) {
    Sgp4 model;
    EXPECT_EQ(model.initialise(mean_elements(set), Gravity::wgs72, OpsMode::improved), kSgp4Ok);
    State s;
    EXPECT_EQ(model.propagate(minutes, s), kSgp4Ok);
    return s;
}

} // namespace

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
    const SetsRead ref = read_element_sets(tle);
    ASSERT_EQ(ref.sets.size(), 1u);
    const State expected = at(ref.sets[0], 1440.0);
    for (const auto &c : cases) {
        const SetsRead r = read_element_sets(c.text);
        EXPECT_EQ(r.format, c.format) << c.what;
        ASSERT_EQ(r.sets.size(), 1u) << c.what << (r.bad.empty() ? "" : ": " + r.bad[0].reason);
        EXPECT_TRUE(r.bad.empty()) << c.what;
        const ElementSet &s = r.sets[0];
        EXPECT_EQ(s.catalog_number, 5) << c.what;
        EXPECT_EQ(s.epoch_jd, 2451722.5) << c.what;
        EXPECT_NEAR(s.epoch_fraction, 0.78495062, 1e-11) << c.what;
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

TEST(ElementSetFiles, DamagedSetsReportedByLineAndSkipped) {
    std::string bad_sum = kLine1;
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
            EXPECT_NEAR(fraction, c.fraction, 1e-15) << c.text;
        }
    }
}
