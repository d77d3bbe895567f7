// The C interface of the field index (telva_minor.h, "Fields").
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "field/index.hpp"
#include "field/query.hpp"
#include "minor/registry.hpp"
#include "telva_minor.h"

// Carries the field index across a C interface: arguments are checked, failed allocations become
// status codes, and results leave as heap handles that the caller frees. Two body sources, one
// that makes bodies from elements and one that takes finished ones, feed a single build path,
// while merge joins indexes built apart and read loads one from a file; all of these end in wrap.
// The index handle holds a shared pointer to a const index, so a body drawn from it keeps the
// index alive after the handle is freed. Queries fill a separate hits handle, which is then read
// one entry at a time.
struct telva_minor_field_index {
    std::shared_ptr<const telva::field::Index> idx;
};

struct telva_minor_field_hits {
    std::vector<telva_minor_field_hit> hits;
};

namespace telva::field {
namespace {

// Bodies made from elements on the worker that fits them.
class ElementSource final : public BodySource {
public:
    // Only the pointer is kept, so the array must last as long as the source; the source lives no
    // longer than the call to build_from.
    ElementSource(const telva_minor_elements *el, std::size_t n, int options) : el_(el), n_(n), options_(options) {}
    std::size_t size() const override { return n_; }
    // Runs on a worker with that worker's own context. The status is written on failure only, so
    // the caller must start it at 0.
    std::shared_ptr<minor::Body> body(std::size_t i, telva_context *ctx, int &status, std::string &why) const override {
        int st = 0;
        telva_minor_body *h = telva_minor_from_elements(&el_[i], options_, ctx, &st);
        if (!h) {
            status = st;
            char buf[200];
            // No handle exists after a failure, so the explanation is asked for by status and
            // epoch alone.
            telva_minor_explain(nullptr, el_[i].epoch_tdb, st, buf, sizeof buf);
            why = buf;
            return nullptr;
        }
        // The shared pointer is copied before the handle goes, which keeps the body alive past the
        // free; the two lines cannot trade places.
        auto b = h->body;
        telva_minor_free(h);
        return b;
    }

private:
    const telva_minor_elements *el_;
    std::size_t n_;
    int options_;
};

// Bodies already made.
class HandleSource final : public BodySource {
public:
    HandleSource(telva_minor_body *const *b, std::size_t n) : b_(b), n_(n) {}
    std::size_t size() const override { return n_; }
    // The context goes unused because the bodies exist already. A null entry refuses that one
    // body, which build lists among the rejects, and the others are still fitted.
    std::shared_ptr<minor::Body> body(std::size_t i, telva_context *, int &status, std::string &why) const override {
        if (!b_[i] || !b_[i]->body) {
            status = TELVA_MINOR_BAD_ARGUMENT;
            why = "a null body";
            return nullptr;
        }
        // Shares the caller's body instead of copying it, so the fit evaluates this very object on
        // a worker thread.
        return b_[i]->body;
    }

private:
    telva_minor_body *const *b_;
    std::size_t n_;
};

// Cuts the text to the buffer and ends it with a zero. The text goes through "%s" because it can
// hold a path, whose percent signs must not be read as formats.
void set_why(char *why, std::size_t size, const std::string &text) {
    if (why && size) std::snprintf(why, size, "%s", text.c_str());
}

// Null options or a zero field choose the defaults, a slice of 1 day and cells of 2 degrees. A NaN
// fails the comparisons and is refused. The last test bounds the number of slices: with slices of
// one hour the window may span at most about 4166 days.
bool good_window(double t0, double t1, const telva_minor_field_options *o, double &slice, double &cell) {
    slice = o && o->slice_days != 0.0 ? o->slice_days : 1.0;
    cell = o && o->cell_deg != 0.0 ? o->cell_deg : 2.0;
    return std::isfinite(t0) && std::isfinite(t1) && t0 < t1 && slice >= 1.0 / 24.0 && slice <= 366.0 &&
           cell >= 0.1 && cell <= 30.0 && (t1 - t0) / slice <= 100000.0;
}

// Takes the index over by move; if the handle cannot be allocated, the index is released with the
// parameter. From here on it is held as const.
telva_minor_field_index *wrap(std::shared_ptr<Index> idx, int *status) {
    auto *h = new (std::nothrow) telva_minor_field_index;
    if (!h) {
        if (status) *status = TELVA_MINOR_NO_MEMORY;
        return nullptr;
    }
    h->idx = std::move(idx);
    if (status) *status = 0;
    return h;
}

telva_minor_field_index *build_from(telva_context *ctx, const BodySource &src, double t0, double t1,
                                    const telva_minor_field_options *options, int threads, int *status) {
    double slice, cell;
    // Bodies are limited to 32-bit numbers because the grids store their ids as uint32_t.
    if (!ctx || !good_window(t0, t1, options, slice, cell) || threads < 0 || src.size() > 0xffffffffu) {
        if (status) *status = TELVA_MINOR_BAD_ARGUMENT;
        return nullptr;
    }
    try {
        int st = 0;
        auto idx = build(ctx, src, t0, t1, slice, cell, threads, st);
        // A null index means the build failed as a whole, for instance for want of the Earth's
        // places. A body that cannot be fitted does not lead here: it becomes a reject of a
        // finished index.
        if (!idx) {
            if (status) *status = st;
            return nullptr;
        }
        return wrap(std::move(idx), status);
    } catch (const std::bad_alloc &) {
        if (status) *status = TELVA_MINOR_NO_MEMORY;
        return nullptr;
    }
}

}  // namespace
}  // namespace telva::field

using namespace telva::field;

extern "C" {

telva_minor_field_index *telva_minor_field_build(telva_context *ctx, const telva_minor_elements *el, size_t n,
                                                 int body_options, double t0_tdb, double t1_tdb,
                                                 const telva_minor_field_options *options, int threads, int *status) {
    // A null array is accepted with n = 0 only.
    if (!el && n > 0) {
        if (status) *status = TELVA_MINOR_BAD_ARGUMENT;
        return nullptr;
    }
    // The temporary source lasts until build_from returns, and the index keeps copies of the
    // elements, so the caller's array is not needed afterwards.
    return build_from(ctx, ElementSource(el, n, body_options), t0_tdb, t1_tdb, options, threads, status);
}

// The index keeps the elements and fitted coefficients of these bodies, not the bodies, so their
// handles may be freed once this returns.
telva_minor_field_index *telva_minor_field_build_bodies(telva_context *ctx, telva_minor_body *const *bodies, size_t n,
                                                        double t0_tdb, double t1_tdb,
                                                        const telva_minor_field_options *options, int threads,
                                                        int *status) {
    if (!bodies && n > 0) {
        if (status) *status = TELVA_MINOR_BAD_ARGUMENT;
        return nullptr;
    }
    return build_from(ctx, HandleSource(bodies, n), t0_tdb, t1_tdb, options, threads, status);
}

// Joins indexes of the same window, slice and cell. Coefficients, pads and cones are copied as
// they are, since they do not depend on the other bodies; only the grids are made anew, because
// their ids are positions in the joined list. A body present in two parts appears twice.
telva_minor_field_index *telva_minor_field_merge(const telva_minor_field_index *const *parts, size_t n, int threads,
                                                 int *status) {
    if (!parts || n == 0 || threads < 0) {
        if (status) *status = TELVA_MINOR_BAD_ARGUMENT;
        return nullptr;
    }
    for (size_t p = 0; p < n; ++p)
        if (!parts[p] || !parts[p]->idx) {
            if (status) *status = TELVA_MINOR_BAD_ARGUMENT;
            return nullptr;
        }
    const Index &a = *parts[0]->idx;
    std::size_t bodies = 0, segs = 0;
    for (size_t p = 0; p < n; ++p) {
        const Index &b = *parts[p]->idx;
        // Compared exactly, because cones of slice j can stand in one row only if the slices begin
        // and end at the same times. The fitted span and the slice count follow from these values
        // and need no test.
        if (b.t0 != a.t0 || b.t1 != a.t1 || b.slice != a.slice || b.cell != a.cell) {
            if (status) *status = TELVA_MINOR_BAD_ARGUMENT;
            return nullptr;
        }
        bodies += b.size();
        segs += b.first_segment.back();
    }
    // Each part may keep within the limit while their sum does not.
    if (bodies > 0xffffffffu) {
        if (status) *status = TELVA_MINOR_BAD_ARGUMENT;
        return nullptr;
    }
    try {
        auto idx = std::make_shared<Index>();
        idx->t0 = a.t0;
        idx->t1 = a.t1;
        idx->f0 = a.f0;
        idx->f1 = a.f1;
        idx->slice = a.slice;
        idx->cell = a.cell;
        idx->slices = a.slices;
        idx->elements.reserve(bodies);
        idx->pads.reserve(bodies);
        idx->first_segment.reserve(bodies + 1);
        idx->first_segment.push_back(0);
        idx->coefficients.reserve(segs * 3 * kTerms);
        std::size_t listed = 0;
        for (size_t p = 0; p < n; ++p) {
            const Index &b = *parts[p]->idx;
            // Segment numbers of a part count from its own start and are moved up by the segments
            // already joined. With {0, 2, 6} and {0, 4} the base is 6 and the result {0, 2, 6,
            // 10}; the loop starts at 1 because the part's leading 0 would repeat the 6.
            const std::uint64_t base = idx->first_segment.back();
            idx->elements.insert(idx->elements.end(), b.elements.begin(), b.elements.end());
            idx->pads.insert(idx->pads.end(), b.pads.begin(), b.pads.end());
            for (std::size_t i = 1; i < b.first_segment.size(); ++i) idx->first_segment.push_back(base + b.first_segment[i]);
            idx->coefficients.insert(idx->coefficients.end(), b.coefficients.begin(), b.coefficients.end());
            // Reject numbers refer to the input lists laid end to end. If the first part kept 9 of
            // 10 bodies, listed is 10 and reject 3 of the second part becomes 13.
            for (const Reject &r : b.rejects) idx->rejects.push_back({listed + r.index, r.status, r.why});
            listed += b.size() + b.rejects.size();
        }
        // Cones are stored slice by slice, so the parts must be interleaved: with parts of 2 and 3
        // bodies, each slice takes 8 floats from the first and then 12 from the second.
        idx->cones.resize(idx->slices * bodies * 4);
        for (std::size_t j = 0; j < idx->slices; ++j) {
            float *out = &idx->cones[j * bodies * 4];
            for (size_t p = 0; p < n; ++p) {
                const Index &b = *parts[p]->idx;
                const float *in = b.cones.data() + j * b.size() * 4;
                std::memcpy(out, in, b.size() * 4 * sizeof(float));
                out += b.size() * 4;
            }
        }
        idx->make_grids(threads);
        return wrap(std::move(idx), status);
    } catch (const std::bad_alloc &) {
        if (status) *status = TELVA_MINOR_NO_MEMORY;
        return nullptr;
    }
}

// The reason is written on failure only. A file error comes back as a negated errno, or -EIO when
// none was given.
int telva_minor_field_write(const telva_minor_field_index *idx, const char *path, char *why, size_t why_size) {
    if (!idx || !path) {
        set_why(why, why_size, "a null index or path");
        return TELVA_MINOR_BAD_ARGUMENT;
    }
    std::string words;
    const int st = write_index(*idx->idx, path, words);
    if (st) set_why(why, why_size, words);
    return st;
}

// The threads serve to rebuild the grids, which the file does not hold.
telva_minor_field_index *telva_minor_field_read(const char *path, int threads, int *status, char *why,
                                                size_t why_size) {
    if (!path || threads < 0) {
        if (status) *status = TELVA_MINOR_BAD_ARGUMENT;
        set_why(why, why_size, "a null path");
        return nullptr;
    }
    try {
        int st = 0;
        std::string words;
        auto idx = read_index(path, threads, st, words);
        if (!idx) {
            if (status) *status = st;
            set_why(why, why_size, words);
            return nullptr;
        }
        return wrap(std::move(idx), status);
    } catch (const std::bad_alloc &) {
        // read_index turns a failure of its big arrays into a status itself; this catches what
        // remains, such as its strings.
        if (status) *status = TELVA_MINOR_NO_MEMORY;
        set_why(why, why_size, "out of memory");
        return nullptr;
    }
}

// The index itself goes with its last owner, which may be a body taken from it.
void telva_minor_field_free(telva_minor_field_index *idx) { delete idx; }

size_t telva_minor_field_count(const telva_minor_field_index *idx) { return idx && idx->idx ? idx->idx->size() : 0; }

// Gives the window as asked for, without the pads. Each output may be null, and a null handle
// leaves them all untouched.
void telva_minor_field_window(const telva_minor_field_index *idx, double *t0, double *t1, double *slice, double *cell) {
    if (!idx || !idx->idx) return;
    if (t0) *t0 = idx->idx->t0;
    if (t1) *t1 = idx->idx->t1;
    if (slice) *slice = idx->idx->slice;
    if (cell) *cell = idx->idx->cell;
}

// Here i counts the kept bodies, not the input: if input 0 was refused, input 1 is found at i = 0.
int telva_minor_field_elements(const telva_minor_field_index *idx, size_t i, telva_minor_elements *out) {
    if (!idx || !idx->idx || !out || i >= idx->idx->size()) return TELVA_MINOR_BAD_ARGUMENT;
    *out = idx->idx->elements[i];
    return 0;
}

// Returns null both for an index out of range and for lack of memory, as there is no status to
// tell them apart.
telva_minor_body *telva_minor_field_body(const telva_minor_field_index *idx, size_t i) {
    if (!idx || !idx->idx || i >= idx->idx->size()) return nullptr;
    auto *h = new (std::nothrow) telva_minor_body;
    if (!h) return nullptr;
    try {
        h->body = index_body(idx->idx, i);
    } catch (const std::bad_alloc &) {
        delete h;
        return nullptr;
    }
    return h;
}

size_t telva_minor_field_reject_count(const telva_minor_field_index *idx) {
    return idx && idx->idx ? idx->idx->rejects.size() : 0;
}

// The index reported is the body's place in the input, and the reason is cut to fit its array.
int telva_minor_field_reject_get(const telva_minor_field_index *idx, size_t i, telva_minor_field_reject *out) {
    if (!idx || !idx->idx || !out || i >= idx->idx->rejects.size()) return TELVA_MINOR_BAD_ARGUMENT;
    const Reject &r = idx->idx->rejects[i];
    *out = telva_minor_field_reject{};
    out->index = r.index;
    out->status = r.status;
    std::snprintf(out->reason, sizeof out->reason, "%s", r.why.c_str());
    return 0;
}

telva_minor_field_hits *telva_minor_in_field_polygons(telva_context *ctx, const telva_minor_field_index *idx, size_t m,
                                             const telva_minor_field_exposure *exposures,
                                                      const telva_minor_field_polygon *polygons, const site_info *site,
                                             double deltat, double mag_limit, int threads, int *exposure_status,
                                             int *status) {
    if (!ctx || !idx || !idx->idx || (!exposures && m > 0) || threads < 0 || !std::isfinite(deltat)) {
        if (status) *status = TELVA_MINOR_BAD_ARGUMENT;
        return nullptr;
    }
    try {
        auto *h = new telva_minor_field_hits;
        const int st = in_field(ctx, idx->idx, exposures, polygons, m, site, deltat, mag_limit, threads, h->hits, exposure_status);
        // A failed query gives no partial hits: whatever was gathered is dropped with the handle.
        if (st) {
            delete h;
            if (status) *status = st;
            return nullptr;
        }
        if (status) *status = 0;
        return h;
    } catch (const std::bad_alloc &) {
        if (status) *status = TELVA_MINOR_NO_MEMORY;
        return nullptr;
    }
}

telva_minor_field_hits *telva_minor_in_field(telva_context *ctx, const telva_minor_field_index *idx, size_t m,
                                             const telva_minor_field_exposure *exposures, const site_info *site,
                                             double deltat, double mag_limit, int threads, int *exposure_status,
                                             int *status) {
    // Null polygons take the same path, so both entry points share their checks and their handling
    // of errors.
    return telva_minor_in_field_polygons(ctx, idx, m, exposures, nullptr, site, deltat, mag_limit, threads,
                                         exposure_status, status);
}

size_t telva_minor_field_hits_count(const telva_minor_field_hits *h) { return h ? h->hits.size() : 0; }

int telva_minor_field_hits_get(const telva_minor_field_hits *h, size_t i, telva_minor_field_hit *out) {
    if (!h || !out || i >= h->hits.size()) return TELVA_MINOR_BAD_ARGUMENT;
    *out = h->hits[i];
    return 0;
}

void telva_minor_field_hits_free(telva_minor_field_hits *h) { delete h; }

}  // extern "C"
