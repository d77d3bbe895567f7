// The field index of minor bodies for telva/field.py: element sets held by the library (read
// from a file, or sent between processes as bytes), the index built, merged, written and
// read, and the query over arrays of exposures.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "bindings.hpp"
#include "ephemeris_object.hpp"
#include "telva_minor.h"
#include "telva_model.h"

namespace py = pybind11;

namespace telva::python {
namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Decodes a fixed-size char field. strnlen stops at cap, so a field filled to its last byte
// without a NUL is not read past its end, and "replace" turns bytes that are not UTF-8 into U+FFFD
// instead of raising. The decoder returns a new reference, hence the steal.
py::str text(const char *s, std::size_t cap) {
    return py::reinterpret_steal<py::str>(PyUnicode_DecodeUTF8(s, static_cast<py::ssize_t>(strnlen(s, cap)), "replace"));
}

// Elements held by the library, without a Python object per body.
struct Elements {
    // Contiguous records, so that build can hand the library a plain pointer and a count for any
    // run of rows, and to_bytes can copy a run out in one piece.
    std::vector<telva_minor_elements> el;
};

// Lets unique_ptr release an index through the library that allocated it. unique_ptr skips the
// deleter for a null pointer, so a failed build frees nothing.
struct IndexFree {
    void operator()(telva_minor_field_index *i) const { telva_minor_field_free(i); }
};
// Sole owner of one library index. The unique_ptr makes it move-only, so the functions below
// return it by value and pybind11 moves it into the Python handle, whose end frees the index.
struct FieldIndex {
    std::unique_ptr<telva_minor_field_index, IndexFree> idx;
};

// Turns a failed clone into bad_alloc, which pybind11 raises as MemoryError. Callers here use it
// for that check and ignore the pointer. It may throw while the GIL is released, since unwinding
// destroys the gil_scoped_release and so takes the GIL back before the exception reaches Python.
const telva_context *own_context(const ContextPtr &own) {
    if (!own) throw std::bad_alloc();
    return own.get();
}

// The braces zero the struct first, so a field not set here reaches the library as 0 and not as
// stack garbage.
telva_minor_field_options options_of(double slice, double cell) {
    telva_minor_field_options o{};
    o.slice_days = slice;
    o.cell_deg = cell;
    return o;
}

// The pointer decides success, and st is read only when it is null. Shared by both builders, so
// they raise alike: MemoryError for lack of memory, ValueError with its own words for a window
// outside the ephemeris, and ValueError with the library's text for the rest.
void check_build(const telva_minor_field_index *idx, int st) {
    if (idx) return;
    if (st == TELVA_MINOR_NO_MEMORY) throw std::bad_alloc();
    if (st == TELVA_MINOR_OUT_OF_RANGE) throw py::value_error("the window lies outside the ephemeris file");
    throw py::value_error(std::string("cannot build the field index: ") + telva_minor_status_text(st));
}

// (status, Elements or None, [(line, reason), ...]) of an element file read by the library.
py::tuple read_elements(py::bytes path, int format) {
    // Copied to a C++ string while the GIL is held, because the read below runs without it and
    // needs a NUL-terminated path.
    const std::string p = path;
    telva_minor_file f;
    int rc;
    {
        py::gil_scoped_release unlocked;
        rc = telva_minor_read_file(p.c_str(), format, &f);
    }
    // The order of these tests sorts the outcomes. A negative status goes back to Python as a
    // value with no lists, a bad argument becomes ValueError, and what is left besides 0 becomes
    // MemoryError. From here on f holds a result that must be freed.
    if (rc < 0) return py::make_tuple(rc, py::none(), py::none());
    if (rc == TELVA_MINOR_BAD_ARGUMENT) throw py::value_error("not an element file of a known format");
    if (rc != 0) throw std::bad_alloc();
    auto e = std::make_shared<Elements>();
    py::list bad;
    // Copying the records and appending to a Python list can both throw. The catch frees the
    // library's buffers and rethrows, so an exception does not leak them.
    try {
        e->el.assign(f.elements, f.elements + f.n);
        for (std::size_t i = 0; i < f.n_bad; ++i)
            bad.append(py::make_tuple(f.bad[i].line, text(f.bad[i].reason, sizeof f.bad[i].reason)));
    } catch (...) {
        telva_minor_file_free(&f);
        throw;
    }
    // Safe to release now: assign copied the records into e, and text made Python strings of the
    // reasons.
    telva_minor_file_free(&f);
    return py::make_tuple(0, e, bad);
}

// Builds an index of rows start to stop, stop excluded, so that a caller can split one element set
// into parts and join the results with field_merge.
FieldIndex build(const Context &context, const Elements &e, std::size_t start, std::size_t stop, int options,
                 double t0, double t1, double slice, double cell, int threads) {
    // Both tests are needed, as the sizes are unsigned and stop - start would wrap if start were
    // larger. With 10 rows, 4 and 7 pass data() + 4 and 3 records, 4 and 11 are refused, and 4 and
    // 4 pass an empty run.
    if (start > stop || stop > e.el.size()) throw py::value_error("rows out of range");
    const telva_minor_field_options o = options_of(slice, cell);
    FieldIndex out;
    int st = 0;
    {
        py::gil_scoped_release unlocked;
        // The build works on its own clone, not on the caller's context, while other Python
        // threads may run. The clone is declared after the GIL release, so it is destroyed before
        // the GIL is taken back.
        ContextPtr own = context.clone();
        own_context(own);
        out.idx.reset(telva_minor_field_build(own.get(), e.el.data() + start, stop - start, options, t0, t1, &o, threads,
                                              &st));
    }
    check_build(out.idx.get(), st);
    return out;
}

// Returns (status, index or None, words) and leaves the raising to the caller. Success is judged
// by the pointer and reported as status 0 with empty words.
py::tuple read_index(py::bytes path, int threads) {
    const std::string p = path;
    FieldIndex out;
    int st = 0;
    // Starts as an empty string, so text finds a terminator even if the call leaves the buffer
    // untouched.
    char why[512] = "";
    {
        py::gil_scoped_release unlocked;
        out.idx.reset(telva_minor_field_read(p.c_str(), threads, &st, why, sizeof why));
    }
    if (!out.idx) return py::make_tuple(st, py::none(), text(why, sizeof why));
    // The move is required because FieldIndex cannot be copied. It hands ownership of the index to
    // the Python object in the tuple.
    return py::make_tuple(0, std::move(out), py::str(""));
}

// The hits of exposures as columns, and each exposure's status.
py::tuple query(const Context &context, const FieldIndex &f, Doubles tt, Doubles ra, Doubles dec, Doubles radius,
                Doubles duration, py::object site, double deltat, double mag_limit, int threads, int model,
                py::object corners) {
    // tt sets the number of exposures. size() counts elements whatever the shape, so columns are
    // matched by flattened length, and a scalar counts as 1. Without the check the loops below
    // would read past a shorter column.
    const py::ssize_t m = tt.size();
    for (const Doubles *c : {&ra, &dec, &radius, &duration})
        if (c->size() != m) throw py::value_error("the exposures' columns differ in length");
    // The polygons, when given: (counts, ra, dec), an exposure's corners a row of each.
    std::vector<telva_minor_field_polygon> polygons;
    if (!corners.is_none()) {
        const auto t = corners.cast<py::tuple>();
        const auto counts = t[0].cast<py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>>();
        const auto pra = t[1].cast<Doubles>(), pdec = t[2].cast<Doubles>();
        // Rows have a fixed width of k corners, whatever the count of a polygon. Corner j of
        // exposure i therefore lies at i * k + j: for exposure 2, corner 3 is element 2 * k + 3 of
        // the flattened arrays.
        constexpr py::ssize_t k = TELVA_MINOR_FIELD_CORNERS;
        if (counts.size() != m || pra.size() != m * k || pdec.size() != m * k)
            throw py::value_error("the polygons differ from the exposures in number");
        polygons.assign(static_cast<std::size_t>(m), telva_minor_field_polygon{});
        for (py::ssize_t i = 0; i < m; ++i) {
            const std::int64_t c = counts.data()[i];
            // Checked before the cast to size_t, where a negative count would turn into a huge
            // one. A count of 0 is accepted.
            if (c < 0 || c > k) throw py::value_error("a polygon of 0 to 16 corners");
            auto &g = polygons[static_cast<std::size_t>(i)];
            g.n = static_cast<std::size_t>(c);
            // Copies the whole row, padding included; g.n carries the number of corners given for
            // this exposure.
            for (py::ssize_t j = 0; j < k; ++j) {
                g.ra[j] = pra.data()[i * k + j];
                g.dec[j] = pdec.data()[i * k + j];
            }
        }
    }
    std::vector<telva_minor_field_exposure> x(static_cast<std::size_t>(m));
    // Positional initialisation: the values must stay in the order in which
    // telva_minor_field_exposure declares its fields.
    for (py::ssize_t i = 0; i < m; ++i)
        x[static_cast<std::size_t>(i)] = {tt.data()[i], ra.data()[i], dec.data()[i], radius.data()[i], duration.data()[i]};
    // Lives outside the unlocked block and is passed by address when a site was given. With None
    // the library gets a null pointer instead, so zeros are never mistaken for a real site.
    site_info where{};
    const bool has_site = !site.is_none();
    if (has_site) {
        const auto t = site.cast<std::vector<double>>();
        if (t.size() != 5) throw py::value_error("site: (lat, lon, height, temperature, pressure)");
        where = site_info{t[0], t[1], t[2], t[3], t[4]};
    }
    // Creating a numpy array needs the GIL, so the output is allocated before the release and the
    // library fills its memory directly, with one status for an exposure.
    py::array_t<int> statuses(m);
    telva_minor_field_hits *hits = nullptr;
    int st = 0;
    {
        py::gil_scoped_release unlocked;
        ContextPtr own = context.clone();
        // The model is set on the clone, so the caller's context keeps its own. If setting it
        // fails the clone is dropped, and own_context then throws as for a failed clone.
        if (own && telva_context_set_model(own.get(), model) != 0) own.reset();
        own_context(own);
        // polygons is empty when corners is None, and also when there are no exposures; in both
        // cases a null pointer is passed.
        hits = telva_minor_in_field_polygons(own.get(), f.idx.get(), x.size(), x.data(),
                                             polygons.empty() ? nullptr : polygons.data(), has_site ? &where : nullptr,
                                             deltat, mag_limit, threads, statuses.mutable_data(), &st);
    }
    // Null means that the query failed as a whole. A query that finds nothing gives a count of 0
    // below and so columns of length 0.
    if (!hits) {
        if (st == TELVA_MINOR_NO_MEMORY) throw std::bad_alloc();
        throw py::value_error(std::string("in_field: ") + telva_minor_status_text(st));
    }
    const py::ssize_t n = static_cast<py::ssize_t>(telva_minor_field_hits_count(hits));
    // The columns run in parallel, row i of each describing hit i. Their length is the number of
    // hits n, while statuses has the number of exposures m, so the two must not be indexed alike.
    py::array_t<std::int64_t> exposure(n), body(n);
    Doubles hra(n), hdec(n), dist(n), mag(n), rate(n), angle(n), sep(n), closest(n);
    for (py::ssize_t i = 0; i < n; ++i) {
        telva_minor_field_hit h;
        telva_minor_field_hits_get(hits, static_cast<std::size_t>(i), &h);
        exposure.mutable_data()[i] = static_cast<std::int64_t>(h.exposure);
        body.mutable_data()[i] = static_cast<std::int64_t>(h.body);
        hra.mutable_data()[i] = h.ra;
        hdec.mutable_data()[i] = h.dec;
        dist.mutable_data()[i] = h.distance;
        mag.mutable_data()[i] = h.magnitude;
        rate.mutable_data()[i] = h.rate;
        angle.mutable_data()[i] = h.angle;
        sep.mutable_data()[i] = h.separation;
        closest.mutable_data()[i] = h.closest;
    }
    // The values were copied into the arrays, so the hits are no longer needed when the dict is
    // made.
    telva_minor_field_hits_free(hits);
    py::dict d;
    d["exposure"] = exposure;
    d["body"] = body;
    d["ra"] = hra;
    d["dec"] = hdec;
    d["distance"] = dist;
    d["magnitude"] = mag;
    d["rate"] = rate;
    d["angle"] = angle;
    d["separation"] = sep;
    d["closest"] = closest;
    return py::make_tuple(d, statuses);
}

}  // namespace

void bind_field(py::module_ &m) {
    // The shared_ptr holder has to match what read_elements and field_elements_from_bytes return,
    // so the records pass to Python without a copy.
    py::class_<Elements, std::shared_ptr<Elements>>(m, "FieldElements")
        .def("__len__", [](const Elements &e) { return e.el.size(); })
        .def("to_bytes", [](const Elements &e, std::size_t start, std::size_t stop) {
            // The same half-open range and the same checks as in build. The bytes are the structs
            // as they lie in memory, padding included, so they make sense only where the struct
            // has the same layout.
            if (start > stop || stop > e.el.size()) throw py::value_error("rows out of range");
            return py::bytes(reinterpret_cast<const char *>(e.el.data() + start),
                             (stop - start) * sizeof(telva_minor_elements));
        }, py::arg("start"), py::arg("stop"), "the rows' records as bytes (for another process of this build)")
        .def("names", [](const Elements &e) {
            py::list out;
            for (const auto &x : e.el) out.append(text(x.name, sizeof x.name));
            return out;
        });
    m.def("field_elements_from_bytes", [](py::bytes data) {
        const std::string s = data;
        // A length that is not a whole number of records is refused, which also catches most data
        // of another struct size. Zero bytes pass and give an empty set.
        if (s.size() % sizeof(telva_minor_elements) != 0) throw py::value_error("not element records of this build");
        auto e = std::make_shared<Elements>();
        e->el.resize(s.size() / sizeof(telva_minor_elements));
        // An empty vector's data() may be null, and memcpy requires valid pointers even for a
        // length of 0.
        if (!s.empty()) std::memcpy(e->el.data(), s.data(), s.size());
        // Raw bytes carry no promise of a terminator. Overwriting the last char makes the name a
        // valid C string for code that reads it up to the NUL.
        for (auto &x : e->el) x.name[sizeof x.name - 1] = '\0';
        return e;
    });
    m.def("field_read_elements", &read_elements, py::arg("path"), py::arg("format") = 0);
    py::class_<FieldIndex>(m, "FieldIndexHandle")
        .def("__len__", [](const FieldIndex &f) { return telva_minor_field_count(f.idx.get()); })
        .def("window", [](const FieldIndex &f) {
            double t0 = 0, t1 = 0, s = 0, c = 0;
            telva_minor_field_window(f.idx.get(), &t0, &t1, &s, &c);
            return py::make_tuple(t0, t1, s, c);
        })
        .def("elements", [](const FieldIndex &f, std::size_t i) {
            telva_minor_elements el;
            // The library's status does the range check, and a refused index becomes IndexError.
            // The dict holds identity, magnitude parameters and epoch but not the orbit, unlike
            // elements_dict in bind_minor.cpp.
            if (telva_minor_field_elements(f.idx.get(), i, &el) != 0) throw py::index_error("no such body");
            py::dict d;
            d["name"] = text(el.name, sizeof el.name);
            d["number"] = el.number;
            d["is_comet"] = el.is_comet != 0;
            d["H"] = el.H;
            d["G"] = el.G;
            d["M1"] = el.M1;
            d["K1"] = el.K1;
            d["epoch_tdb"] = el.epoch_tdb;
            return d;
        })
        .def("names", [](const FieldIndex &f) {
            py::list out;
            const std::size_t n = telva_minor_field_count(f.idx.get());
            telva_minor_elements el;
            for (std::size_t i = 0; i < n; ++i) {
                telva_minor_field_elements(f.idx.get(), i, &el);
                out.append(text(el.name, sizeof el.name));
            }
            return out;
        })
        .def("numbers", [](const FieldIndex &f) {
            const std::size_t n = telva_minor_field_count(f.idx.get());
            // Fixed at 64 bits, so the column has one dtype on platforms where C's long differs in
            // width.
            py::array_t<std::int64_t> out(static_cast<py::ssize_t>(n));
            telva_minor_elements el;
            for (std::size_t i = 0; i < n; ++i) {
                telva_minor_field_elements(f.idx.get(), i, &el);
                out.mutable_data()[i] = el.number;
            }
            return out;
        })
        .def("rejects", [](const FieldIndex &f) {
            py::list out;
            const std::size_t n = telva_minor_field_reject_count(f.idx.get());
            for (std::size_t i = 0; i < n; ++i) {
                telva_minor_field_reject r;
                telva_minor_field_reject_get(f.idx.get(), i, &r);
                out.append(py::make_tuple(r.index, r.status, text(r.reason, sizeof r.reason)));
            }
            return out;
        })
        .def("body", [](const FieldIndex &f, std::size_t i) {
            // The handle made from b takes ownership and frees it with telva_minor_free, so a null
            // must be caught before it is wrapped.
            telva_minor_body *b = telva_minor_field_body(f.idx.get(), i);
            if (!b) throw py::index_error("no such body");
            return minor_handle_of(b);
        })
        .def("write", [](const FieldIndex &f, py::bytes path) {
            const std::string p = path;
            char why[512] = "";
            int rc;
            {
                py::gil_scoped_release unlocked;
                rc = telva_minor_field_write(f.idx.get(), p.c_str(), why, sizeof why);
            }
            // A failed write does not raise here; the caller has to look at the status, and the
            // words explain it.
            return py::make_tuple(rc, text(why, sizeof why));
        });
    m.def("field_build", &build, py::arg("context"), py::arg("elements"), py::arg("start"), py::arg("stop"),
          py::arg("options"), py::arg("t0"), py::arg("t1"), py::arg("slice"), py::arg("cell"), py::arg("threads"));
    m.def("field_build_bodies", [](const Context &context, py::list handles, double t0, double t1, double slice,
                                   double cell, int threads) {
        std::vector<telva_minor_body *> list;
        // Collects borrowed pointers, which the Python handles go on owning. An item of another
        // type makes the cast throw here, before any work starts.
        for (py::handle h : handles) list.push_back(minor_body_of(h));
        const telva_minor_field_options o = options_of(slice, cell);
        FieldIndex out;
        int st = 0;
        {
            py::gil_scoped_release unlocked;
            ContextPtr own = context.clone();
            own_context(own);
            out.idx.reset(telva_minor_field_build_bodies(own.get(), list.data(), list.size(), t0, t1, &o, threads, &st));
        }
        check_build(out.idx.get(), st);
        return out;
    });
    // Joins indexes into a new one. The parts are passed as const pointers and stay owned by their
    // handles.
    m.def("field_merge", [](const std::vector<const FieldIndex *> &parts, int threads) {
        std::vector<const telva_minor_field_index *> list;
        for (const FieldIndex *p : parts) {
            // pybind11 converts None in the list to a null pointer, which the next line would
            // dereference.
            if (!p) throw py::type_error("parts must be field index handles");
            list.push_back(p->idx.get());
        }
        FieldIndex out;
        int st = 0;
        {
            py::gil_scoped_release unlocked;
            out.idx.reset(telva_minor_field_merge(list.data(), list.size(), threads, &st));
        }
        if (!out.idx) {
            if (st == TELVA_MINOR_NO_MEMORY) throw std::bad_alloc();
            throw py::value_error("the parts are not of one window, slice and cell");
        }
        return out;
    });
    m.def("field_read", &read_index, py::arg("path"), py::arg("threads") = 0);
    // pybind11 pairs these names with query's parameters by position, so both lists must change
    // together. corners defaults to None, which selects the query without polygons.
    m.def("in_field", &query, py::arg("context"), py::arg("index"), py::arg("tt"), py::arg("ra"), py::arg("dec"),
          py::arg("radius"), py::arg("duration"), py::arg("site"), py::arg("deltat"), py::arg("mag_limit"),
          py::arg("threads"), py::arg("model"), py::arg("corners") = py::none());
    // Taken from the C header, so Python compares against the values this module was compiled with
    // and needs no copies of its own.
    m.attr("MINOR_FIELD_BAD_FILE") = TELVA_MINOR_FIELD_BAD_FILE;
    m.attr("MINOR_FIELD_VERSION") = TELVA_MINOR_FIELD_VERSION;
    m.attr("MINOR_FIELD_BYTE_ORDER") = TELVA_MINOR_FIELD_BYTE_ORDER;
    m.attr("MINOR_FIELD_OUTSIDE") = TELVA_MINOR_FIELD_OUTSIDE;
    m.attr("MINOR_FIELD_CORNERS") = TELVA_MINOR_FIELD_CORNERS;
}

}  // namespace telva::python
