// Asteroids and comets for telva/minor.py: minor bodies (telva_minor.h) as a Python type,
// their states over arrays of dates, their body records, element files, and the photometry
// of any body record.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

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

// Releases a body through the library that made it; unique_ptr does not call it for null.
struct BodyFree {
    void operator()(telva_minor_body *b) const { telva_minor_free(b); }
};

// One minor body; the registry keeps a reference of its own once registered.
struct Minor {
    // Makes Minor move-only: the constructors below return it by value, and the Python handle ends
    // up as the owner of this pointer.
    std::unique_ptr<telva_minor_body, BodyFree> b;
};

// Writes the same keys that from_elements reads, so a dict from here can be passed back to make a
// body. A field added to one must be added to the other.
py::dict elements_dict(const telva_minor_elements &el) {
    py::dict d;
    // The readers and constructors keep names valid UTF-8; a record filled elsewhere may not be.
    d["name"] = py::reinterpret_steal<py::str>(
        PyUnicode_DecodeUTF8(el.name, static_cast<py::ssize_t>(strnlen(el.name, sizeof el.name)), "replace"));
    d["number"] = el.number;
    d["is_comet"] = el.is_comet != 0;
    d["epoch_tdb"] = el.epoch_tdb;
    d["q"] = el.q;
    d["e"] = el.e;
    d["i"] = el.i;
    d["node"] = el.node;
    d["peri"] = el.peri;
    d["tp"] = el.tp;
    d["H"] = el.H;
    d["G"] = el.G;
    d["M1"] = el.M1;
    d["K1"] = el.K1;
    d["A1"] = el.A1;
    d["A2"] = el.A2;
    d["A3"] = el.A3;
    return d;
}

const char *status_text(int s) { return telva_minor_status_text(s); }

// Builds a body from a dict holding all the keys read below. A missing key raises KeyError and a
// value of the wrong type fails its cast, both before the library is called.
Minor from_elements(const py::dict &d, int options, py::object context) {
    telva_minor_elements el{};
    const std::string name = py::cast<std::string>(d["name"]);
    // Copies at most size - 1 bytes. strncpy adds no terminator when it cuts a long name, but el
    // was zeroed above, so the last byte is still NUL.
    std::strncpy(el.name, name.c_str(), sizeof el.name - 1);
    el.number = py::cast<long>(d["number"]);
    el.is_comet = py::cast<bool>(d["is_comet"]) ? 1 : 0;
    el.epoch_tdb = py::cast<double>(d["epoch_tdb"]);
    el.q = py::cast<double>(d["q"]);
    el.e = py::cast<double>(d["e"]);
    el.i = py::cast<double>(d["i"]);
    el.node = py::cast<double>(d["node"]);
    el.peri = py::cast<double>(d["peri"]);
    el.tp = py::cast<double>(d["tp"]);
    el.H = py::cast<double>(d["H"]);
    el.G = py::cast<double>(d["G"]);
    el.M1 = py::cast<double>(d["M1"]);
    el.K1 = py::cast<double>(d["K1"]);
    el.A1 = py::cast<double>(d["A1"]);
    el.A2 = py::cast<double>(d["A2"]);
    el.A3 = py::cast<double>(d["A3"]);
    // None becomes a null context, which is the default in the Python signature.
    telva_context *ctx = context.is_none() ? nullptr : context_of(context);
    int st = 0;
    Minor m;
    m.b.reset(telva_minor_from_elements(&el, options, ctx, &st));
    // The message starts with the body's name when there is one. A name of "Ceres" gives "Ceres: "
    // and the status text, an empty one gives "elements: " and the text.
    if (!m.b)
        throw py::value_error((el.name[0] ? std::string(el.name) + ": " : std::string("elements: ")) + status_text(st));
    return m;
}

// The std::array parameters make pybind11 refuse a pos or vel that does not have exactly three
// numbers, so the library can read three doubles from each pointer.
Minor from_state(double epoch, std::array<double, 3> pos, std::array<double, 3> vel, bool ecliptic,
                 bool barycentric, const std::string &name, int options, py::object context, long number) {
    telva_context *ctx = context.is_none() ? nullptr : context_of(context);
    int st = 0;
    Minor m;
    m.b.reset(telva_minor_from_numbered_state(epoch, pos.data(), vel.data(), ecliptic, barycentric,
                                              name.c_str(), number, options, ctx, &st));
    // Names the body in the error as from_elements does, with "state" standing in for an empty
    // name.
    if (!m.b) throw py::value_error((name.empty() ? std::string("state") : name) + ": " + status_text(st));
    return m;
}

// A body whose orbit is read from an SPK kernel.
Minor from_spk(py::bytes path, long target, const std::string &name, long number, double H, double G,
               py::object context) {
    const std::string p = path;
    telva_context *ctx = context.is_none() ? nullptr : context_of(context);
    int st = 0;
    Minor m;
    {
        // Reading the kernel may take time, so other Python threads run meanwhile. The path was
        // copied and the context pointer fetched beforehand, while the GIL was held.
        py::gil_scoped_release unlocked;
        m.b.reset(telva_minor_from_spk(p.c_str(), target, name.c_str(), number, H, G, ctx, &st));
    }
    if (!m.b) {
        // A bad argument gets words of its own here, as the general status text would not name the
        // target. For target 2000001 the error reads "SPK body 2000001: the kernel has no segments
        // of target 2000001 about the Sun or the barycentre".
        const std::string why = st == TELVA_MINOR_BAD_ARGUMENT
                                    ? "the kernel has no segments of target " + std::to_string(target) +
                                          " about the Sun or the barycentre"
                                    : std::string(status_text(st));
        throw py::value_error("SPK body " + std::to_string(target) + ": " + why);
    }
    return m;
}

// States at the dates of tdb (any shape, flattened): (pos (n, 3), vel (n, 3), status (n)).
py::tuple states(Minor &m, Doubles tdb) {
    const py::ssize_t n = tdb.size();
    Doubles pos({n, py::ssize_t{3}}), vel({n, py::ssize_t{3}});
    py::array_t<int> status(n);
    // The raw pointers are taken before the GIL is released, so the loop works on plain memory and
    // not through Python objects.
    const double *t = tdb.data();
    double *p = pos.mutable_data(), *v = vel.mutable_data();
    int *s = status.mutable_data();
    {
        py::gil_scoped_release unlocked;
        for (py::ssize_t i = 0; i < n; ++i) {
            // Row i starts at element 3 * i of the flat buffers: the third date, i = 2, fills
            // elements 6 to 8 of pos and of vel.
            s[i] = telva_minor_state(m.b.get(), t[i], p + 3 * i, v + 3 * i);
            // A date that fails does not stop the others. Its six numbers become NaN, replacing
            // whatever the call left there, and its status tells why, so the result keeps one row
            // for each date.
            if (s[i] != 0)
                for (int k = 0; k < 3; ++k) p[3 * i + k] = v[3 * i + k] = NAN;
        }
    }
    return py::make_tuple(pos, vel, status);
}

// (elements as dicts, [(line, reason), ...]) of what an element reader gave; rc is its status.
py::tuple file_result(int rc, telva_minor_file &f) {
    if (rc == TELVA_MINOR_BAD_ARGUMENT) throw py::value_error("not an element file of a known format");
    if (rc != 0) throw std::bad_alloc();
    py::list elements, bad;
    for (std::size_t i = 0; i < f.n; ++i) elements.append(elements_dict(f.elements[i]));
    for (std::size_t i = 0; i < f.n_bad; ++i)
        bad.append(py::make_tuple(f.bad[i].line, py::reinterpret_steal<py::str>(PyUnicode_DecodeUTF8(
                                      f.bad[i].reason, static_cast<py::ssize_t>(strnlen(f.bad[i].reason, sizeof f.bad[i].reason)), "replace"))));
    // Comes after both loops because they read the elements and reasons straight from f's buffers.
    telva_minor_file_free(&f);
    return py::make_tuple(elements, bad);
}

// An element file's text, as read through telva/_files.py.
py::tuple read_text(py::bytes text, int format) {
    // A C++ copy of the bytes, parsed without the GIL. The length is passed along, so the text
    // need not end in a NUL.
    const std::string data = text;
    telva_minor_file f;
    int rc;
    {
        py::gil_scoped_release unlocked;
        rc = telva_minor_read_text(data.data(), data.size(), format, &f);
    }
    return file_result(rc, f);
}

// An element file read by the library (plain or gzip-compressed, streamed line by line):
// (status, elements as dicts, [(line, reason), ...]); a status other than 0 gives no lists.
py::tuple read_path(py::bytes path, int format) {
    const std::string p = path;
    telva_minor_file f;
    int rc;
    {
        py::gil_scoped_release unlocked;
        rc = telva_minor_read_file(p.c_str(), format, &f);
    }
    // Must come before file_result, which would turn a negative status into MemoryError. Python
    // gets the number instead and can tell what went wrong with the file.
    if (rc < 0) return py::make_tuple(rc, py::none(), py::none());
    py::tuple out = file_result(rc, f);
    // Puts status 0 before the two lists, so that success and failure both give a tuple of three.
    return py::make_tuple(0, out[0], out[1]);
}

// (mag, phase, elongation, r, delta, status) of any body record at each TT date
// (telva_minor_photometry_r: the magnitude of a minor body, NaN for the others).
py::tuple photometry(py::handle context, py::handle record, Doubles tt) {
    const py::ssize_t n = tt.size();
    // A local copy of the record, taken while the GIL is held, so the loop passes the address of a
    // C struct and not of anything inside a Python object.
    const body object = body_record(record);
    Doubles mag(n), phase(n), elong(n), r(n), delta(n);
    py::array_t<short> status(n);
    telva_context *ctx = context_of(context);
    {
        py::gil_scoped_release unlocked;
        // One library call for each date, writing straight into element i of the five result
        // arrays and keeping its status beside them.
        for (py::ssize_t i = 0; i < n; ++i)
            status.mutable_data()[i] = telva_minor_photometry_r(
                ctx, tt.data()[i], &object, mag.mutable_data() + i, phase.mutable_data() + i,
                elong.mutable_data() + i, r.mutable_data() + i, delta.mutable_data() + i);
    }
    return py::make_tuple(mag, phase, elong, r, delta, status);
}

// telva_minor_write_spk on the handles of bodies: (status, words).
py::tuple write_spk(py::bytes path, const std::vector<Minor *> &bodies, double t0, double t1, int centre) {
    const std::string p = path;
    std::vector<telva_minor_body *> list;
    for (Minor *m : bodies) {
        // pybind11 passes None in a list as a null pointer, so this check has to precede the
        // access to m->b.
        if (!m) throw py::type_error("bodies must be telva.MinorBody objects");
        // Borrowed pointers: the handles keep ownership of the bodies during the write.
        list.push_back(m->b.get());
    }
    char why[512];
    int rc;
    {
        py::gil_scoped_release unlocked;
        rc = telva_minor_write_spk(p.c_str(), list.data(), list.size(), t0, t1, centre, why, sizeof why);
    }
    return py::make_tuple(rc, py::reinterpret_steal<py::str>(PyUnicode_DecodeUTF8(
                                  why, static_cast<py::ssize_t>(strnlen(why, sizeof why)), "replace")));
}

}  // namespace

// Takes ownership of b. It is put under the unique_ptr before the cast, so the body is freed if
// the cast throws. The cast needs the Minor type to be registered, so this works once bind_minor
// has run.
py::object minor_handle_of(telva_minor_body *b) {
    Minor h;
    h.b.reset(b);
    return py::cast(std::move(h));
}

// Returns a borrowed pointer, valid while the Python handle keeps its body; the caller must not
// free it. An object of another type makes the cast throw.
telva_minor_body *minor_body_of(py::handle h) { return py::cast<Minor &>(h).b.get(); }

void bind_minor(py::module_ &m) {
    py::class_<Minor>(m, "MinorHandle")
        .def("state", &states, py::arg("tdb"), "(pos (n,3), vel (n,3), status (n)) at TDB dates")
        .def("elements", [](const Minor &h) {
            // A record on the stack, filled by the library and then copied into the dict, so
            // changing the dict in Python does not change the body.
            telva_minor_elements el;
            telva_minor_elements_of(h.b.get(), &el);
            return elements_dict(el);
        })
        .def("kept_span", [](Minor &h) {
            double a, b;
            telva_minor_kept_span(h.b.get(), &a, &b);
            return py::make_tuple(a, b);
        })
        .def("record", [](Minor &h) {
            // The body record that names this body (and no other) while the handle lives.
            body rec;
            // A nonzero status is reported as MemoryError, and rec is not read in that case.
            if (telva_minor_body_record(h.b.get(), &rec) != 0) throw std::bad_alloc();
            return py::make_tuple(rec.type, rec.number, std::string(rec.name));
        }, "(type, number, name) of the body record that names this body while it lives")
        .def("explain", [](Minor &h, double tdb, int status) {
            char buf[512];
            telva_minor_explain(h.b.get(), tdb, status, buf, sizeof buf);
            return std::string(buf);
        }, py::arg("tdb"), py::arg("status"), "why a TELVA_MINOR_* status at a TDB date, in words");
    m.attr("MINOR_PERTURBED") = TELVA_MINOR_PERTURBED;
    m.attr("MINOR_BIG_THREE") = TELVA_MINOR_BIG_THREE;
    m.def("minor_from_elements", &from_elements, py::arg("elements"), py::arg("options"),
          py::arg("context") = py::none());
    // The names follow from_state's parameters by position. number stands last because it has a
    // default, although the library call takes it right after the name.
    m.def("minor_from_state", &from_state, py::arg("epoch"), py::arg("pos"), py::arg("vel"),
          py::arg("ecliptic"), py::arg("barycentric"), py::arg("name"), py::arg("options"),
          py::arg("context") = py::none(), py::arg("number") = 0);
    m.def("minor_read_text", &read_text, py::arg("text"), py::arg("format") = 0,
          "(elements as dicts, [(line, reason), ...]) of an element file's bytes");
    m.def("minor_read_path", &read_path, py::arg("path"), py::arg("format") = 0,
          "(status, elements as dicts, [(line, reason), ...]) of an element file, read by the library");
    m.def("photometry", &photometry, py::arg("context"), py::arg("body"), py::arg("tt"),
          "(mag, phase, elongation, r, delta, status) of a body record at TT dates");
    m.def("minor_from_spk", &from_spk, py::arg("path"), py::arg("target"), py::arg("name"), py::arg("number"),
          py::arg("H"), py::arg("G"), py::arg("context") = py::none());
    m.def("minor_write_spk", &write_spk, py::arg("path"), py::arg("bodies"), py::arg("t0"), py::arg("t1"),
          py::arg("centre"), "(status, words) of telva_minor_write_spk");
    // The return type is spelled out because the lambda returns None on one path and a str on the
    // other, and both must convert to one type.
    m.def("minor_bundled_path", []() -> py::object {
        char buf[4096];
        // A nonzero status gives None instead of an exception, so the caller can test for the
        // absence of a path.
        if (telva_minor_bundled_path(buf, sizeof buf) != 0) return py::none();
        return py::str(buf);
    });
}

}  // namespace telva::python
