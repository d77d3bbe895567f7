// Two-line element sets: the fixed columns of the catalogue's format, read field by field.
#pragma once

#include <string>
#include <string_view>

#include "satellite/sgp4.hpp"

namespace telva::satellite {

// An element set as a TLE or an OMM record gives it, in the units they are written in.
struct ElementSet {
    std::string name;            // from a third (title) line, or empty
    long catalog_number = 0;     // Alpha-5 numbers decoded (A0000 = 100000)
    char classification = 'U';
    std::string designator;      // international designator, as written (may be empty)
    int epoch_year = 0;          // four digits (57-99: 1957-1999, 00-56: 2000-2056)
    double epoch_day = 0.0;      // day of the year and its fraction, 1.0 = 1 January 0h
    double ndot = 0.0;           // first derivative of the mean motion / 2, rev/day^2
    double nddot = 0.0;          // second derivative / 6, rev/day^3
    double bstar = 0.0;          // per Earth radius
    int element_number = 0;
    double inclination = 0.0;    // degrees
    double node = 0.0;           // right ascension of the ascending node, degrees
    double eccentricity = 0.0;
    double argument_of_perigee = 0.0;  // degrees
    double mean_anomaly = 0.0;   // degrees
    double mean_motion = 0.0;    // revolutions per day
    long revolution = 0;

    // The epoch as a two-part UTC Julian date: the Julian date of the epoch day's 0h, and the
    // fraction of the day (exact as written).
    double epoch_jd = 0.0;
    double epoch_fraction = 0.0;
};

// Why a set was refused.
enum TleStatus : int {
    kTleOk = 0,
    kTleLineLength = 1,     // a line shorter than 69 columns
    kTleLineNumber = 2,     // the lines do not begin with 1 and 2
    kTleChecksum = 3,       // a line's checksum digit disagrees
    kTleField = 4,          // a field is not a number of its form
    kTleCatalogNumbers = 5, // the two lines name different satellites
    kTleRange = 6,          // a value outside its range (eccentricity, angles, mean motion)
};

// Reads lines 1 and 2; `field` names the field at fault when the status is kTleField or
// kTleRange.  With check_sum false a wrong checksum digit is accepted.
int parse_tle(std::string_view line1, std::string_view line2, bool check_sum, ElementSet &out,
              std::string *field = nullptr);

// A name or designator as UTF-8: as it is when it is UTF-8 already, otherwise each byte read
// as Latin-1.
std::string as_utf8(std::string_view text);

// The words for a status.
const char *tle_status_text(int status);

// The model's mean elements of a TLE.
MeanElements mean_elements(const ElementSet &tle);

} // namespace telva::satellite
