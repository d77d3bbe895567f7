// The field index built: each body's orbit fitted as Chebyshev segments of its place, the cones
// of each slice from those segments and the Earth's, the grids over the cones.
#include "field/index.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "batch/workers.hpp"
#include "common/constants.hpp"
#include "context/context.hpp"
#include "minor/registry.hpp"
#include "telva_r.h"

namespace telva::field {

namespace {

// The Chebyshev nodes of a segment in x (in [-1, 1]) and the points between them where a fit
// is checked (the ends and the midpoints, in angle, between neighbouring nodes).
struct Nodes {
    // The nodes run from near +1 down to near -1, so a segment is sampled from its end back to its
    // start.
    std::array<double, kTerms> x{};
    std::array<std::array<double, kTerms>, kTerms> cosines{};  // cos(pi j (k + 1/2) / K)
    // One point more than there are nodes, since both ends of the segment are included.
    std::array<double, kTerms + 1> check{};
    Nodes() {
        for (int k = 0; k < kTerms; ++k) {
            x[k] = std::cos(kPi * (k + 0.5) / kTerms);
            // This is the polynomial T_j at node k, by T_j(cos a) = cos(j a); tabulating it spares
            // fit_body the cosines for every segment.
            for (int j = 0; j < kTerms; ++j) cosines[j][k] = std::cos(kPi * j * (k + 0.5) / kTerms);
        }
        for (int k = 0; k <= kTerms; ++k) check[k] = std::cos(kPi * k / kTerms);
    }
};
// A function's static is built once even if several workers arrive together, and is only read
// afterwards.
const Nodes &nodes() {
    static const Nodes n;
    return n;
}

// The series c[0..K) at x (Clenshaw), and its derivative in x.
double series(const double *c, double x, double *derivative) {
    // Here c[0] counts in full, not by half, which matches the weights in fit_body. With c = {1,
    // 2, 0, ...} and x = 0.5 the loop ends with b1 = 2 and b2 = 0, giving 0.5 * 2 + 1 = 2 and a
    // derivative of 2.
    double b1 = 0.0, b2 = 0.0, d1 = 0.0, d2 = 0.0;
    for (int j = kTerms - 1; j >= 1; --j) {
        const double b = 2.0 * x * b1 - b2 + c[j];
        // The recurrence for b differentiated in x. It needs the b1 of the previous turn, so it
        // must come before b1 is replaced.
        const double d = 2.0 * x * d1 - d2 + 2.0 * b1;
        b2 = b1;
        b1 = b;
        d2 = d1;
        d1 = d;
    }
    if (derivative) *derivative = x * d1 - d2 + b1;
    return x * b1 - b2 + c[0];
}

std::string day_words(double jd) {
    short y, m, d;
    double h;
    cal_date(jd, &y, &m, &d, &h);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

// A body's orbit from an index.
class IndexOrbit final : public minor::KernelOrbit {
public:
    // Sharing the index keeps the coefficients alive for as long as the body that uses this orbit.
    IndexOrbit(std::shared_ptr<const Index> idx, std::size_t i) : idx_(std::move(idx)), i_(i) {}
    int state(double tdb, minor::State &out) const override {
        Vec3 p, v;
        if (!idx_->state(i_, tdb, p, &v)) return TELVA_MINOR_OUT_OF_RANGE;
        out.r = p;
        out.v = v;
        return 0;
    }
    // Uses the body's own pad, and so gives the same bounds that Index::state tests; f0 and f1
    // carry only the least pad.
    void span(double &first, double &last) const override {
        first = idx_->t0 - idx_->pads[i_];
        last = idx_->t1 + idx_->pads[i_];
    }
    std::string why(double tdb, int) const override {
        if (!std::isfinite(tdb)) return "the date is not a number";
        double first, last;
        span(first, last);
        return "the date " + day_words(tdb) + " lies outside the field index's span " + day_words(first) + " .. " +
               day_words(last);
    }

private:
    std::shared_ptr<const Index> idx_;
    std::size_t i_;
};

// The arctangent of cross over dot product stays accurate for tiny angles, where an arccosine
// loses digits, and needs no unit vectors.
double angle(const Vec3 &a, const Vec3 &b) {
    const Vec3 c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return std::atan2(length(c), dot(a, b));
}

// The vector must not be zero, or the result is NaN.
Vec3 unit(const Vec3 &v) {
    const double r = length(v);
    return {v[0] / r, v[1] / r, v[2] / r};
}

// Samples of each slice where the Earth's and every body's places are taken for the cones.
constexpr int kSamples = 32;
// The Earth's surface seen from its centre, with a site's height and a margin (AU).
constexpr double kEarthReach = 6500.0 / kKmAu;

}  // namespace

// Divides the sky into bands of equal height and each band into cells about as wide as high. The
// band count is rounded up, so no band is higher than asked. For 2 degrees there are 90 bands: one
// beside the equator has floor(180 * cos 1°) = 179 cells, one at a pole 3.
Cells::Cells(double cell_deg) {
    bands = std::max(1, static_cast<int>(std::ceil(180.0 / cell_deg)));
    band_width = kPi / bands;
    per_band.resize(static_cast<std::size_t>(bands));
    first.resize(static_cast<std::size_t>(bands));
    for (int b = 0; b < bands; ++b) {
        const double mid = -0.5 * kPi + (b + 0.5) * band_width;
        per_band[static_cast<std::size_t>(b)] = std::max(1, static_cast<int>(std::floor(kTwoPi * std::cos(mid) / band_width)));
        // The running total numbers the cells band by band from the south, so a band's cells are
        // consecutive.
        first[static_cast<std::size_t>(b)] = count;
        count += static_cast<std::size_t>(per_band[static_cast<std::size_t>(b)]);
    }
}

// A body's segments have equal lengths over its padded window, so a division finds the right one.
// With a window of 10 days, a pad of 1 and 4 segments, each lasts 3 days; t0 + 4 lies 5 days in,
// which gives s = 1 and x = 2 * 2 / 3 - 1 = 1/3.
bool Index::state(std::size_t i, double tdb, Vec3 &pos, Vec3 *vel) const {
    if (i >= size()) return false;
    const double b0 = t0 - pads[i], b1 = t1 + pads[i];
    // Written as a negation so that a NaN date is refused too.
    if (!(tdb >= b0 && tdb <= b1)) return false;
    const std::uint64_t a = first_segment[i], n = first_segment[i + 1] - a;
    const double len = (b1 - b0) / static_cast<double>(n);
    std::uint64_t s = static_cast<std::uint64_t>((tdb - b0) / len);
    // At the very end of the span the quotient reaches n; the last segment then serves with x = 1.
    if (s >= n) s = n - 1;
    const double ta = b0 + static_cast<double>(s) * len;
    const double x = 2.0 * (tdb - ta) / len - 1.0;
    const double *c = &coefficients[(a + s) * 3 * kTerms];
    for (int k = 0; k < 3; ++k) {
        double d = 0.0;
        pos[k] = series(c + k * kTerms, x, vel ? &d : nullptr);
        // The series is differentiated in x, and x changes by 2 over the segment's length, hence
        // the factor to get a velocity per day.
        if (vel) (*vel)[k] = d * 2.0 / len;
    }
    return true;
}

// Appends the segments to out and returns their number. It tries 1, 2, 4 and so on up to 4096
// equal segments until all pass the check. On failure it returns 0 with status and why set, and
// out has its former length again.
std::size_t fit_body(minor::Body &b, double f0, double f1, std::vector<double> &out, int &status, std::string &why) {
    const Nodes &nd = nodes();
    const std::size_t base = out.size();
    constexpr std::size_t kMostSegments = 4096;
    for (std::size_t n = 1; n <= kMostSegments; n *= 2) {
        // Drops the segments of the coarser attempt that failed.
        out.resize(base);
        const double len = (f1 - f0) / static_cast<double>(n);
        bool ok = true;
        for (std::size_t s = 0; s < n && ok; ++s) {
            const double ta = f0 + static_cast<double>(s) * len;
            std::array<std::array<double, kTerms>, 3> f{};
            for (int k = 0; k < kTerms; ++k) {
                minor::State st;
                const double t = ta + 0.5 * (nd.x[k] + 1.0) * len;
                // An error of the orbit itself ends the fit at once, since shorter segments would
                // not cure it.
                if (const int rc = b.state(t, st)) {
                    status = rc;
                    why = b.why(t, rc);
                    out.resize(base);
                    return 0;
                }
                for (int c = 0; c < 3; ++c) f[c][k] = st.r[c];
            }
            const std::size_t at = out.size();
            out.resize(at + 3 * kTerms);
            for (int c = 0; c < 3; ++c)
                for (int j = 0; j < kTerms; ++j) {
                    double sum = 0.0;
                    for (int k = 0; k < kTerms; ++k) sum += f[c][k] * nd.cosines[j][k];
                    // A discrete cosine sum turns the samples into coefficients. For a constant 5,
                    // j = 0 gives 12 * 5 / 12 = 5 and the other sums vanish.
                    out[at + c * kTerms + j] = (j == 0 ? 1.0 : 2.0) * sum / kTerms;
                }
            // The fit is compared with the orbit at points it was not made from. The ends are
            // among them, so neighbouring segments also agree closely where they meet.
            for (int k = 0; k <= kTerms && ok; ++k) {
                minor::State st;
                const double t = ta + 0.5 * (nd.check[k] + 1.0) * len;
                if (const int rc = b.state(t, st)) {
                    status = rc;
                    why = b.why(t, rc);
                    out.resize(base);
                    return 0;
                }
                // Each coordinate is tested by itself, and a NaN counts as a miss; one miss
                // abandons this attempt for twice as many segments.
                for (int c = 0; c < 3 && ok; ++c)
                    if (!(std::fabs(series(&out[at + c * kTerms], nd.check[k], nullptr) - st.r[c]) <= kTolerance))
                        ok = false;
            }
        }
        if (ok) return n;
    }
    out.resize(base);
    status = TELVA_MINOR_INTEGRATION;
    why = "its orbit cannot be fitted within 0.75 m in segments of " + std::to_string((f1 - f0) * 1440.0 / kMostSegments) +
          " minutes";
    return 0;
}

// Lists, for each slice, the bodies whose cones touch each cell. The bodies of cell c are
// ids[start[c]] up to ids[start[c + 1]]. The cones, slices and cell must be set before the call.
void Index::make_grids(int threads) {
    const Cells cells(cell);
    const std::size_t n = size();
    // Sized before the workers start, so each can fill the grid of its own slice without a lock.
    grids.assign(slices, Grid{});
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&](int) {
        for (;;) {
            const std::size_t j = next.fetch_add(1, std::memory_order_relaxed);
            if (j >= slices) return;
            // An exception must not leave a worker, so a failed allocation is noted here and
            // thrown again in the calling thread once the workers are done.
            try {
                Grid &g = grids[j];
                g.start.assign(cells.count + 1, 0);
                const float *cone = &cones[j * n * 4];
                // Run twice over the same cones, first to count and then to fill. Both passes must
                // yield the same cells, or the ids would overrun their places.
                auto visit = [&](auto &&f) {
                    for (std::size_t i = 0; i < n; ++i) {
                        const float *q = cone + 4 * i;
                        const double rho = q[3];
                        // A wide cone goes to a list of its own, marked by SIZE_MAX, instead of
                        // being entered in every cell it touches.
                        if (rho > kWideCone) {
                            f(i, SIZE_MAX);
                            continue;
                        }
                        const double ra = std::atan2(static_cast<double>(q[1]), static_cast<double>(q[0]));
                        // Rounding to float can leave z slightly beyond 1, for which the arcsine
                        // would be NaN.
                        const double dec = std::asin(std::clamp(static_cast<double>(q[2]), -1.0, 1.0));
                        cells.each_cell(ra, dec, rho, [&](std::size_t c) { f(i, c); });
                    }
                };
                std::size_t wide = 0;
                visit([&](std::size_t, std::size_t c) {
                    if (c == SIZE_MAX) ++wide;
                    else ++g.start[c + 1];
                });
                // Counts become starts: for cells holding 2, 0 and 3 bodies, {0, 2, 0, 3} turns
                // into {0, 2, 2, 5}.
                for (std::size_t c = 0; c < cells.count; ++c) g.start[c + 1] += g.start[c];
                g.ids.resize(g.start[cells.count]);
                g.wide.reserve(wide);
                // A copy serves as the write positions, because start itself must stay as it is
                // for lookups.
                std::vector<std::uint64_t> at(g.start.begin(), g.start.end() - 1);
                visit([&](std::size_t i, std::size_t c) {
                    if (c == SIZE_MAX) g.wide.push_back(static_cast<std::uint32_t>(i));
                    else g.ids[at[c]++] = static_cast<std::uint32_t>(i);
                });
            } catch (const std::bad_alloc &) {
                failed = true;
            }
        }
    };
    batch::WorkerShare share(threads, std::max<std::size_t>(slices, 1), static_cast<double>(n * slices) * 200.0);
    batch::run_workers(share.count(), work);
    if (failed) throw std::bad_alloc();
}

namespace {

// The cones of body i over every slice, from its fitted segments and the Earth's heliocentric
// places at the slices' samples.
void body_cones(const Index &idx, std::size_t i, const std::vector<Vec3> &earth, float *out, std::size_t stride) {
    for (std::size_t j = 0; j < idx.slices; ++j) {
        const double ta = idx.t0 + static_cast<double>(j) * idx.slice;
        // The last slice may be shorter: a window of 10.5 days in slices of 1 day ends with half a
        // day.
        const double tb = std::min(idx.t1, ta + idx.slice);
        const double h = (tb - ta) / kSamples;
        std::array<Vec3, kSamples + 1> u;
        // The worst cases over the slice: parallax is greatest at the nearest distance, the shift
        // by light time at the highest speed. At 0.01 AU, kEarthReach subtends about 0.0043
        // radians.
        double nearest = 1e300, fastest = 0.0;
        Vec3 sum{0.0, 0.0, 0.0};
        for (int k = 0; k <= kSamples; ++k) {
            Vec3 p, v;
            // The result needs no check: the samples lie in the window, and the pad takes up any
            // rounding at its end.
            idx.state(i, ta + k * h, p, &v);
            const Vec3 &e = earth[j * (kSamples + 1) + static_cast<std::size_t>(k)];
            const Vec3 g{p[0] - e[0], p[1] - e[1], p[2] - e[2]};
            const double r = length(g);
            nearest = std::min(nearest, r);
            fastest = std::max(fastest, length(v));
            u[static_cast<std::size_t>(k)] = {g[0] / r, g[1] / r, g[2] / r};
            for (int c = 0; c < 3; ++c) sum[c] += u[static_cast<std::size_t>(k)][c];
        }
        const Vec3 centre = unit(sum);
        double far = 0.0, step = 0.0;
        for (int k = 0; k <= kSamples; ++k) {
            far = std::max(far, angle(centre, u[static_cast<std::size_t>(k)]));
            if (k > 0) step = std::max(step, angle(u[static_cast<std::size_t>(k - 1)], u[static_cast<std::size_t>(k)]));
        }
        // Between samples the body moves no farther than the step about either of them (with a
        // margin for a track that bends); a site sees it displaced by the parallax of the
        // Earth's radius at most; light time displaces it by its motion over that time
        // (v / c radians at most, with the Sun's own); the stored floats round.
        const double rho = far + 0.625 * step + 1.05 * std::asin(std::min(1.0, kEarthReach / nearest)) +
                           1.2 * (fastest + 1e-4) / kC + 2e-6;
        // The stride is the length of one slice's row, since the cones of all bodies for a slice
        // lie together.
        float *q = out + j * stride;
        q[0] = static_cast<float>(centre[0]);
        q[1] = static_cast<float>(centre[1]);
        q[2] = static_cast<float>(centre[2]);
        // A radius of pi already covers the whole sky.
        q[3] = static_cast<float>(std::min(rho, kPi));
    }
}

}  // namespace

// Fits every body, keeps those that succeed and lists the others as rejects. It returns null only
// if the Earth's places or a worker's context cannot be had; a failed allocation outside the
// workers' own handling is thrown.
std::shared_ptr<Index> build(telva_context *ctx, const BodySource &src, double t0, double t1, double slice, double cell,
                             int threads, int &status) {
    status = 0;
    auto idx = std::make_shared<Index>();
    idx->t0 = t0;
    idx->t1 = t1;
    idx->f0 = t0 - kPad;
    idx->f1 = t1 + kPad;
    idx->slice = slice;
    idx->cell = cell;
    // The small subtraction keeps rounding from adding an empty slice: a quotient of 10.0000000001
    // gives 10 slices, 10.5 gives 11. read_index repeats this formula to check a file, so the two
    // must change together.
    idx->slices = static_cast<std::size_t>(std::ceil((t1 - t0) / slice - 1e-9));
    if (idx->slices == 0) idx->slices = 1;
    // The Earth's heliocentric places at every sample of every slice.
    std::vector<Vec3> earth(idx->slices * (kSamples + 1));
    body home{};
    set_body(0, 3, "Earth", &home);
    for (std::size_t j = 0; j < idx->slices; ++j) {
        const double ta = t0 + static_cast<double>(j) * slice;
        const double tb = std::min(t1, ta + slice);
        for (int k = 0; k <= kSamples; ++k) {
            double tdb, bp[3], bv[3], hp[3], hv[3];
            // TT for TDB: 2 ms, within the cones' margins many times over.
            const short st = get_earth_r(ctx, ta + k * (tb - ta) / kSamples, &home, &tdb, bp, bv, hp, hv);
            // Without the Earth's place no body's cone can be made for this slice, so the whole
            // build ends.
            if (st) {
                status = TELVA_MINOR_OUT_OF_RANGE;
                return nullptr;
            }
            // Each slice holds its own 33 samples, the last repeating the first of the next, in
            // the order that body_cones reads them.
            earth[j * (kSamples + 1) + static_cast<std::size_t>(k)] = {hp[0], hp[1], hp[2]};
        }
    }

    const std::size_t n = src.size();
    // Per body: its segments (or why it was refused).
    struct Fitted {
        std::vector<double> c;
        telva_minor_elements el{};
        double pad = kPad;
        int status = 0;
        std::string why;
    };
    // One place for each input body: workers write without locks, and the input order survives
    // whatever order they finish in.
    std::vector<Fitted> fitted(n);
    constexpr std::size_t kPerChunk = 64;
    const std::size_t chunks = (n + kPerChunk - 1) / kPerChunk;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> no_memory{false};
    auto work = [&](int) {
        // Each worker makes its bodies with its own clone, so they do not share one context
        // between threads.
        telva_context *own = telva_context_clone(ctx);
        if (!own) {
            no_memory = true;
            // Without a context of its own the worker still takes its share, so that work(0)
            // returns only when every chunk is taken.
        }
        for (;;) {
            const std::size_t ch = next.fetch_add(1, std::memory_order_relaxed);
            if (ch >= chunks) break;
            const std::size_t end = std::min(n, (ch + 1) * kPerChunk);
            for (std::size_t i = ch * kPerChunk; i < end; ++i) {
                Fitted &f = fitted[i];
                if (!own) {
                    f.status = TELVA_MINOR_NO_MEMORY;
                    continue;
                }
                try {
                    auto b = src.body(i, own, f.status, f.why);
                    // The source has already set the status and the reason.
                    if (!b) continue;
                    f.el = b->elements();
                    // Light time from where the body can be over the window (its distance at the
                    // start and its speed), with a margin; a day at least.
                    minor::State s0;
                    if (const int rc = b->state(t0, s0)) {
                        f.status = rc;
                        f.why = b->why(t0, rc);
                        continue;
                    }
                    const double reach = length(s0.r) + length(s0.v) * (t1 - t0 + 30.0) + 1.1;
                    // For a body at 3 AU moving 0.01 AU a day and a window of 365 days, reach is 3
                    // + 3.95 + 1.1 = 8.05 AU, about 0.05 days of light time, so the pad stays at 1
                    // day. It passes to 2 days near a reach of 150 AU.
                    f.pad = std::max(kPad, std::ceil(reach / kC * 1.1 + 0.05));
                    // The span must be the one Index::state derives from the pad, or dates would
                    // fall in the wrong segments. The returned count is not needed: a failure
                    // shows in the status and in the empty coefficients.
                    fit_body(*b, t0 - f.pad, t1 + f.pad, f.c, f.status, f.why);
                } catch (const std::bad_alloc &) {
                    // Running out of memory on one body makes it a reject, and the worker goes on
                    // with the next.
                    f.c.clear();
                    f.status = TELVA_MINOR_NO_MEMORY;
                    f.why = "out of memory";
                }
            }
        }
        telva_context_free(own);
    };
    // Some 3 ms of one core a body (its integration over the window and the fit).
    batch::WorkerShare share(threads, std::max<std::size_t>(chunks, 1), static_cast<double>(n) * 3.0e6);
    batch::run_workers(share.count(), work);
    // Bodies passed over for want of a context would otherwise appear as rejects in an index that
    // looks complete.
    if (no_memory) {
        status = TELVA_MINOR_NO_MEMORY;
        return nullptr;
    }

    // The kept bodies, in the order given.
    std::size_t kept = 0, segs = 0;
    // Counting first lets the arrays be reserved at their final size, so the large coefficient
    // array is not copied as it grows.
    for (std::size_t i = 0; i < n; ++i) {
        if (fitted[i].status == 0 && !fitted[i].c.empty()) {
            ++kept;
            segs += fitted[i].c.size() / (3 * kTerms);
        }
    }
    idx->elements.reserve(kept);
    idx->pads.reserve(kept);
    idx->first_segment.reserve(kept + 1);
    idx->coefficients.reserve(segs * 3 * kTerms);
    idx->first_segment.push_back(0);
    for (std::size_t i = 0; i < n; ++i) {
        Fitted &f = fitted[i];
        if (f.status != 0 || f.c.empty()) {
            // A body without coefficients but with status 0 is given a status here, so no reject
            // reads as a success.
            idx->rejects.push_back({i, f.status ? f.status : TELVA_MINOR_INTEGRATION, f.why});
            continue;
        }
        idx->elements.push_back(f.el);
        idx->pads.push_back(f.pad);
        idx->coefficients.insert(idx->coefficients.end(), f.c.begin(), f.c.end());
        // The running end in segments: bodies of 1 and 4 segments give {0, 1, 5}.
        idx->first_segment.push_back(idx->coefficients.size() / (3 * kTerms));
        // The swap gives the memory back at once, which clear would not, so the coefficients are
        // not all held twice.
        std::vector<double>().swap(f.c);
    }
    std::vector<Fitted>().swap(fitted);

    // The cones of every kept body, then the grids over them.
    const std::size_t m = idx->size();
    idx->cones.assign(idx->slices * m * 4, 0.0f);
    // The counter is used again for the cones, and only after the fitting workers have finished.
    next = 0;
    const std::size_t cone_chunks = (m + kPerChunk - 1) / kPerChunk;
    auto cones = [&](int) {
        for (;;) {
            const std::size_t ch = next.fetch_add(1, std::memory_order_relaxed);
            if (ch >= cone_chunks) return;
            const std::size_t end = std::min(m, (ch + 1) * kPerChunk);
            // Body i starts at float i * 4 and finds its next slice m * 4 floats on, so workers
            // never write the same cone.
            for (std::size_t i = ch * kPerChunk; i < end; ++i)
                body_cones(*idx, i, earth, &idx->cones[i * 4], m * 4);
        }
    };
    batch::WorkerShare cone_share(threads, std::max<std::size_t>(cone_chunks, 1),
                                  static_cast<double>(m * idx->slices) * 20000.0);
    batch::run_workers(cone_share.count(), cones);
    // The grids are read off the cones and so come last.
    idx->make_grids(threads);
    return idx;
}

// An orbit that can be switched from body to body, so that one handle can stand for each body of
// the index in turn.
struct Stand::Orbit final : public minor::KernelOrbit {
    explicit Orbit(std::shared_ptr<const Index> idx) : idx(std::move(idx)) {}
    int state(double tdb, minor::State &out) const override {
        Vec3 p, v;
        if (!idx->state(current.load(std::memory_order_relaxed), tdb, p, &v)) return TELVA_MINOR_OUT_OF_RANGE;
        out.r = p;
        out.v = v;
        return 0;
    }
    void span(double &first, double &last) const override {
        // Read once, so that both ends belong to the same body even if another is chosen
        // meanwhile.
        const std::size_t i = current.load(std::memory_order_relaxed);
        first = idx->t0 - idx->pads[i];
        last = idx->t1 + idx->pads[i];
    }
    std::string why(double tdb, int status) const override {
        return IndexOrbit(idx, current.load(std::memory_order_relaxed)).why(tdb, status);
    }
    std::shared_ptr<const Index> idx;
    std::atomic<std::size_t> current{0};
};

// Builds one body handle and its record, to be reused by choose. An empty index has no body to
// start from, so no handle or orbit is made.
Stand::Stand(const std::shared_ptr<const Index> &idx) {
    if (idx->size() == 0) return;
    orbit_ = std::make_shared<Orbit>(idx);
    minor::State s0;
    idx->state(0, 0.5 * (idx->t0 + idx->t1), s0.r, &s0.v);
    handle_ = new telva_minor_body;
    // The elements and starting state are those of body 0 and stay so; choose switches only the
    // orbit.
    handle_->body = std::make_shared<minor::Body>(idx->elements[0], s0, orbit_);
    ok_ = telva_minor_body_record(handle_, &record_) == 0;
}

Stand::~Stand() { telva_minor_free(handle_); }

// The index must not be empty, as orbit_ is then null, and i must be below its size; neither is
// checked here.
void Stand::choose(std::size_t i) { orbit_->current.store(i, std::memory_order_relaxed); }

// Makes a body that reads its places from the fitted segments, with a starting state at the middle
// of the window. Unlike a Stand's, its orbit is fixed to one body. The caller must have checked i.
std::shared_ptr<minor::Body> index_body(const std::shared_ptr<const Index> &idx, std::size_t i) {
    const telva_minor_elements &el = idx->elements[i];
    minor::State s0;
    idx->state(i, 0.5 * (idx->t0 + idx->t1), s0.r, &s0.v);
    return std::make_shared<minor::Body>(el, s0, std::make_shared<IndexOrbit>(idx, i));
}

}  // namespace telva::field
