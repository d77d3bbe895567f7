// Writing SPK kernels: states of bodies given as functions of time, fitted to Chebyshev
// records of type 3 (position and velocity, each its own series) and laid out in the DAF
// container that spk.hpp and daf.hpp read, through the one file writer (common/files.hpp).
//
// Type 3 rather than type 2: a source that knows its velocities (an integrated orbit) keeps
// them in the file at the accuracy of the positions, where type 2 would hand the reader the
// derivative of the position series, whose error grows towards the ends of each record.
//
// Each body is one segment of uniform records over [s0, s1] (TDB seconds from J2000), frame
// 1 (ICRF axes, J2000), about the centre given.  A segment's records are fitted at the 16
// Chebyshev nodes of the first kind of each record and checked half-way between the nodes
// and at the record's ends against the source; a record that misses the tolerances halves
// the record length of the whole segment, which is fitted again.  Layout: the file record,
// the summary and name records (25 segments to a pair), then the segments' data, in the
// host's byte order (its "LTL-IEEE" or "BIG-IEEE").
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/files.hpp"

namespace telva::ephem {

// Coefficients per component of a written record.
constexpr int kSpkWriteTerms = 16;
// The fit's tolerances at the check points: position (km) and velocity (km/s).
constexpr double kSpkWritePositionKm = 1e-4;    // 10 cm
constexpr double kSpkWriteVelocityKmS = 1e-8;   // 10 micrometres a second (86 cm a day)
// The shortest record a segment may have, seconds (past it the source is refused).
constexpr double kSpkWriteShortestRecord = 600.0;

// One body of a kernel to write.
struct SpkSource {
    int target = 0;    // NAIF id
    int centre = 0;    // NAIF id of the centre (0 the barycentre, 10 the Sun)
    std::string name;  // the segment's name (40 bytes at most are kept, padded with spaces)
    // The state at s seconds of TDB from J2000, km and km/s about the centre: 0, or a status
    // of the caller's, which stops the writing and is returned.
    std::function<int(double s, double pos[3], double vel[3])> state;
    // Records to start the fit with (their length is halved while the fit misses); 0: one
    // record of at most 16 days.
    long long first_records = 0;
};

// What a writing gave.
struct SpkWriteReport {
    int status = 0;            // 0; the status a source returned; kSpkFitFailed; kSpkFileFailed
    int source = -1;           // the source that failed (index), -1 when none or the file
    double s = 0.0;            // the time it failed at (a source's status), seconds
    long long records = 0;     // records written in all
    double worst_km = 0.0;     // the largest position miss at the check points, km
    double worst_km_s = 0.0;   // the largest velocity miss, km/s
    files::Problem problem;    // for kSpkFileFailed
};
constexpr int kSpkFitFailed = -1000;   // records of kSpkWriteShortestRecord still missed
constexpr int kSpkFileFailed = -1001;  // the file could not be written (report.problem)

// Writes the kernel at path: one segment per source over [s0, s1] (s0 < s1, finite).  The
// file appears complete or not at all; an existing file is replaced only on success.
// Returns report.status.
int write_spk(const std::string &path, const std::string &internal_name,
              const std::vector<SpkSource> &sources, double s0, double s1, SpkWriteReport &report);

}  // namespace telva::ephem
