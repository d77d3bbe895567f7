// The field index of minor bodies: for a window of dates, every body's heliocentric place as
// compact Chebyshev segments (fitted to the body's own states, integrated or read), and per
// time slice a cone for every body that holds every direction the body can be seen in from
// anywhere on the Earth during the slice, with a grid of the sky over the cones.
//
// The index is immutable once built or read: every query reads it from any number of threads.
// A body of the index is handed to the place chain as a minor body whose orbit is the index's
// (IndexOrbit), so that its places come from the one path every body's come from.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "minor/body.hpp"
#include "telva_minor.h"

namespace telva::field {

using Vec3 = std::array<double, 3>;

// Chebyshev terms of each component of a segment.
constexpr int kTerms = 12;
// Days fitted beyond each end of the window, for the light time of a date at its edge: a day
// at least (173 AU), more for a body farther out (its own pad, from its distance).
constexpr double kPad = 1.0;
// A segment's series meets the body's states within this (AU, 0.75 m) between its nodes.
constexpr double kTolerance = 5.0e-12;
// A cone wider than this (radians, 20 degrees) is kept in the slice's list of wide cones
// instead of the grid.
constexpr double kWideCone = 0.3490658503988659;

// The sky grid of one slice: bands of declination cell degrees wide, each cut into cells of
// right ascension about cell degrees wide at the band's middle; each cell lists the bodies
// whose cone reaches it.
struct Grid {
    std::vector<std::uint64_t> start;  // cell c lists ids[start[c] .. start[c + 1])
    std::vector<std::uint32_t> ids;
    std::vector<std::uint32_t> wide;   // bodies of a cone wider than kWideCone
};

// The cells of the grid's layout.
struct Cells {
    explicit Cells(double cell_deg);
    int bands = 0;
    std::vector<int> per_band;        // cells of each band
    std::vector<std::size_t> first;   // the first cell of each band
    std::size_t count = 0;
    double band_width = 0.0;          // radians
    // Calls f(cell) for every cell that the cap of radius rho (radians) about (ra, dec)
    // (radians) may reach (some more, never fewer).
    template <typename F>
    void each_cell(double ra, double dec, double rho, F &&f) const;
};

// A body refused by the build.
struct Reject {
    std::size_t index = 0;  // in the list given
    int status = 0;         // TELVA_MINOR_*
    std::string why;
};

struct Index {
    double t0 = 0.0, t1 = 0.0;       // the window, TDB
    double f0 = 0.0, f1 = 0.0;       // the least fitted span, TDB (the window and kPad each side)
    double slice = 1.0;              // days
    double cell = 1.0;               // degrees
    std::size_t slices = 0;
    std::vector<telva_minor_elements> elements;  // of each body
    std::vector<double> pads;                    // body i is fitted over [t0 - pads[i], t1 + pads[i]]
    std::vector<std::uint64_t> first_segment;    // body i: segments first_segment[i] .. [i + 1]
    std::vector<double> coefficients;            // per segment 3 * kTerms
    std::vector<float> cones;                    // [slice][body]: x, y, z, radius (radians)
    std::vector<Grid> grids;                     // per slice (made, never stored)
    std::vector<Reject> rejects;                 // of the build (never stored)

    std::size_t size() const { return elements.size(); }
    // Heliocentric ICRF position (AU) and velocity (AU/day) of body i at tdb; false outside
    // the fitted span.
    bool state(std::size_t i, double tdb, Vec3 &pos, Vec3 *vel) const;
    // Makes the grids from the cones, on threads workers (0: the batch's policy).
    void make_grids(int threads);
};

// Fits body b over [f0, f1] into segments appended to out (3 * kTerms each); returns the
// number of segments, or 0 with status and why set.
std::size_t fit_body(minor::Body &b, double f0, double f1, std::vector<double> &out, int &status,
                     std::string &why);

// The index of n bodies over [t0, t1] (TDB).  body(i, status, why) gives the body of index i
// (null, with a status and words, for one that cannot be made), elements_of(i) its elements.
// Built on threads workers (0: the batch's policy), each with a clone of ctx.
struct BodySource {
    virtual ~BodySource() = default;
    virtual std::size_t size() const = 0;
    // Body i on a worker with its own context; null with status and why set when it cannot
    // be made.
    virtual std::shared_ptr<minor::Body> body(std::size_t i, telva_context *ctx, int &status, std::string &why) const = 0;
};
std::shared_ptr<Index> build(telva_context *ctx, const BodySource &src, double t0, double t1, double slice,
                             double cell, int threads, int &status);

// Body i of an index as a minor body whose states are the index's.
std::shared_ptr<minor::Body> index_body(const std::shared_ptr<const Index> &idx, std::size_t i);

// A minor body that stands for any body of an index in turn: its states are those of the body
// last chosen.  A query's worker makes one, with one body record, and chooses each body it
// places, so that the place chain reads every body through the registry without a record
// made and dropped for each (the registry's lock taken exclusively each time).  Its elements
// are those of the body it was made for; a body's own are the index's.
class Stand {
public:
    Stand(const std::shared_ptr<const Index> &idx);
    ~Stand();
    Stand(const Stand &) = delete;
    Stand &operator=(const Stand &) = delete;
    // The record that names it, or null when memory ran out.
    const body *record() const { return ok_ ? &record_ : nullptr; }
    void choose(std::size_t i);

private:
    struct Orbit;
    std::shared_ptr<Orbit> orbit_;
    telva_minor_body *handle_ = nullptr;
    body record_{};
    bool ok_ = false;
};

// The index's file: written through the one writer, read through the one reader.  0, or a
// TELVA_MINOR_FIELD_* / -errno status with the reason in why.
int write_index(const Index &idx, const char *path, std::string &why);
std::shared_ptr<Index> read_index(const char *path, int threads, int &status, std::string &why);

template <typename F>
void Cells::each_cell(double ra, double dec, double rho, F &&f) const {
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kTwoPi = 2.0 * kPi;
    const double lo = dec - rho, hi = dec + rho;
    int b0 = static_cast<int>(std::floor((lo + 0.5 * kPi) / band_width));
    int b1 = static_cast<int>(std::floor((hi + 0.5 * kPi) / band_width));
    if (b0 < 0) b0 = 0;
    if (b1 > bands - 1) b1 = bands - 1;
    const bool pole = lo <= -0.5 * kPi || hi >= 0.5 * kPi;
    double half = kPi;  // right ascension's reach either side
    if (!pole) {
        const double s = std::sin(rho) / std::cos(dec);
        half = s >= 1.0 ? kPi : std::asin(s) * 1.000001 + 1e-9;
    }
    for (int b = b0; b <= b1; ++b) {
        const int m = per_band[static_cast<std::size_t>(b)];
        const std::size_t base = first[static_cast<std::size_t>(b)];
        if (half >= kPi || m == 1) {
            for (int c = 0; c < m; ++c) f(base + static_cast<std::size_t>(c));
            continue;
        }
        double a = (ra - half) / kTwoPi;
        a -= std::floor(a);
        const int c0 = static_cast<int>(a * m) % m;
        const int span = static_cast<int>(std::ceil(2.0 * half / kTwoPi * m)) + 1;
        const int count = span >= m ? m : span;
        for (int k = 0; k < count; ++k) f(base + static_cast<std::size_t>((c0 + k) % m));
    }
}

}  // namespace telva::field
