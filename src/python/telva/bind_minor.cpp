// Asteroids and comets for telva/minor.py: minor bodies (telva_minor.h) as a Python type,
// their states over arrays of dates, element files, and places through the registered hook.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "bindings.hpp"
#include "context.hpp"
#include "telva_civil.h"
#include "telva_minor.h"
#include "telva_model.h"

namespace py = pybind11;

namespace telva::python {
namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

struct BodyFree {
    void operator()(telva_minor_body *b) const { telva_minor_free(b); }
};

// One minor body; the registry keeps a reference of its own once registered.
struct Minor {
    std::unique_ptr<telva_minor_body, BodyFree> b;
};

py::dict elements_dict(const telva_minor_elements &el) {
    py::dict d;
    d["name"] = std::string(el.name);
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

Minor from_elements(const py::dict &d, int options, py::object context) {
    telva_minor_elements el{};
    const std::string name = py::cast<std::string>(d["name"]);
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
    telva_context *ctx = context.is_none() ? nullptr : context_of(context);
    int st = 0;
    Minor m;
    m.b.reset(telva_minor_from_elements(&el, options, ctx, &st));
    if (!m.b) throw py::value_error(std::string("elements: ") + status_text(st));
    return m;
}

Minor from_state(double epoch, std::array<double, 3> pos, std::array<double, 3> vel, bool ecliptic,
                 bool barycentric, const std::string &name, int options, py::object context, long number) {
    telva_context *ctx = context.is_none() ? nullptr : context_of(context);
    int st = 0;
    Minor m;
    m.b.reset(telva_minor_from_numbered_state(epoch, pos.data(), vel.data(), ecliptic, barycentric,
                                              name.c_str(), number, options, ctx, &st));
    if (!m.b) throw py::value_error(std::string("state: ") + status_text(st));
    return m;
}

// States at the dates of tdb (any shape, flattened): (pos (n, 3), vel (n, 3), status (n)).
py::tuple states(Minor &m, Doubles tdb) {
    const py::ssize_t n = tdb.size();
    Doubles pos({n, py::ssize_t{3}}), vel({n, py::ssize_t{3}});
    py::array_t<int> status(n);
    const double *t = tdb.data();
    double *p = pos.mutable_data(), *v = vel.mutable_data();
    int *s = status.mutable_data();
    {
        py::gil_scoped_release unlocked;
        for (py::ssize_t i = 0; i < n; ++i) {
            s[i] = telva_minor_state(m.b.get(), t[i], p + 3 * i, v + 3 * i);
            if (s[i] != 0)
                for (int k = 0; k < 3; ++k) p[3 * i + k] = v[3 * i + k] = NAN;
        }
    }
    return py::make_tuple(pos, vel, status);
}

py::tuple read(const std::string &path, int format) {
    telva_minor_file f;
    int rc;
    {
        py::gil_scoped_release unlocked;
        rc = telva_minor_read_file(path.c_str(), format, &f);
    }
    if (rc < 0) {
        errno = -rc;
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
        throw py::error_already_set();
    }
    if (rc == TELVA_MINOR_BAD_ARGUMENT) throw py::value_error(path + ": not an element file of a known format");
    if (rc != 0) throw std::bad_alloc();
    py::list elements, bad;
    for (std::size_t i = 0; i < f.n; ++i) elements.append(elements_dict(f.elements[i]));
    for (std::size_t i = 0; i < f.n_bad; ++i) bad.append(py::make_tuple(f.bad[i].line, std::string(f.bad[i].reason)));
    telva_minor_file_free(&f);
    return py::make_tuple(elements, bad);
}

site_info site_from(const py::object &site) {
    site_info s{};
    if (site.is_none()) return s;
    const auto v = py::cast<std::array<double, 5>>(site);
    s = {v[0], v[1], v[2], v[3], v[4]};
    return s;
}

// Places of one registered body at n dates (telva_body_places on its record).
py::tuple body_places(py::handle context, int kind, short number, const std::string &name,
                      Doubles tt, Doubles deltat, py::object site, int threads, int model) {
    const std::size_t n = static_cast<std::size_t>(tt.size());
    body object;
    set_body(1, number, name.c_str(), &object);
    const site_info where = site_from(site);
    Doubles ra(n), dec(n), dis(n);
    py::array_t<short> status(n);
    telva_context *ctx = context_of(context);
    // The model profile on a clone of the context (the batch clones it again for its workers).
    std::unique_ptr<telva_context, void (*)(telva_context *)> modern(nullptr, telva_context_free);
    if (model != TELVA_MODEL_IAU1976) {
        modern.reset(telva_context_clone(ctx));
        if (!modern || telva_context_set_model(modern.get(), model) != 0)
            throw py::value_error("model: not a model profile of the library");
        ctx = modern.get();
    }
    long rc;
    {
        py::gil_scoped_release unlocked;
        const telva_column t{tt.data(), 1};
        const telva_column dt{deltat.data(), deltat.size() == 1 ? 0 : 1};
        rc = telva_body_places(ctx, kind, &object, nullptr, n, t, dt, site.is_none() ? nullptr : &where,
                               ra.mutable_data(), dec.mutable_data(), dis.mutable_data(),
                               status.mutable_data(), threads);
    }
    if (rc < 0) throw py::value_error("body_places: bad arguments (code " + std::to_string(rc) + ")");
    return py::make_tuple(ra, dec, dis, status);
}

// Places of many registered bodies at one date (telva_bodies_places).
py::tuple bodies_places(py::handle context, int kind, double tt, double deltat,
                        const std::vector<std::pair<short, std::string>> &names, py::object site,
                        int threads) {
    const std::size_t n = names.size();
    std::vector<body> records(n);
    for (std::size_t i = 0; i < n; ++i) set_body(1, names[i].first, names[i].second.c_str(), &records[i]);
    const site_info where = site_from(site);
    Doubles ra(n), dec(n), dis(n);
    py::array_t<short> status(n);
    telva_context *ctx = context_of(context);
    long rc;
    {
        py::gil_scoped_release unlocked;
        rc = telva_bodies_places(ctx, kind, tt, nullptr, deltat, site.is_none() ? nullptr : &where, n,
                                 records.data(), ra.mutable_data(), dec.mutable_data(),
                                 dis.mutable_data(), status.mutable_data(), threads);
    }
    if (rc < 0) throw py::value_error("bodies_places: bad arguments (code " + std::to_string(rc) + ")");
    return py::make_tuple(ra, dec, dis, status);
}

// (mag, phase, elongation, r, delta, status) of a registered body at each TT date.
py::tuple photometry(py::handle context, short number, const std::string &name, Doubles tt) {
    const py::ssize_t n = tt.size();
    body object;
    set_body(1, number, name.c_str(), &object);
    Doubles mag(n), phase(n), elong(n), r(n), delta(n);
    py::array_t<short> status(n);
    telva_context *ctx = context_of(context);
    {
        py::gil_scoped_release unlocked;
        for (py::ssize_t i = 0; i < n; ++i)
            status.mutable_data()[i] = telva_minor_photometry_r(
                ctx, tt.data()[i], &object, mag.mutable_data() + i, phase.mutable_data() + i,
                elong.mutable_data() + i, r.mutable_data() + i, delta.mutable_data() + i);
    }
    return py::make_tuple(mag, phase, elong, r, delta, status);
}

// rise_transit_set for a registered body: (status, [(kind, jd, alt, az)], always).
py::tuple events(short number, const std::string &name, std::array<double, 5> site, double start,
                 double end, short options) {
    body object;
    set_body(1, number, name.c_str(), &object);
    const site_info s{site[0], site[1], site[2], site[3], site[4]};
    const int capacity = static_cast<int>(std::min(100000.0, 12.0 * (std::max(end - start, 0.0) + 2.0)));
    std::vector<telva_event> found(static_cast<std::size_t>(std::max(capacity, 1)));
    int count = 0;
    short always = 0, st;
    {
        py::gil_scoped_release unlocked;
        st = rise_transit_set(&object, nullptr, &s, start, end, options, found.data(), capacity, &count, &always);
    }
    py::list out;
    for (int i = 0; i < count; ++i) {
        const telva_event &e = found[static_cast<std::size_t>(i)];
        out.append(py::make_tuple(e.kind, e.jd_utc, e.altitude, e.azimuth));
    }
    return py::make_tuple(st, out, always);
}

}  // namespace

void bind_minor(py::module_ &m) {
    py::class_<Minor>(m, "MinorHandle")
        .def("state", &states, py::arg("tdb"), "(pos (n,3), vel (n,3), status (n)) at TDB dates")
        .def("elements", [](const Minor &h) {
            telva_minor_elements el;
            telva_minor_elements_of(h.b.get(), &el);
            return elements_dict(el);
        })
        .def("kept_span", [](Minor &h) {
            double a, b;
            telva_minor_kept_span(h.b.get(), &a, &b);
            return py::make_tuple(a, b);
        })
        .def("register", [](Minor &h, short number, const std::string &name) {
            if (telva_minor_register(h.b.get(), number, name.c_str()) != 0) throw std::bad_alloc();
        })
        .def("explain", [](Minor &h, double tdb, int status) {
            char buf[512];
            telva_minor_explain(h.b.get(), tdb, status, buf, sizeof buf);
            return std::string(buf);
        }, py::arg("tdb"), py::arg("status"), "why a TELVA_MINOR_* status at a TDB date, in words");
    m.attr("MINOR_PERTURBED") = TELVA_MINOR_PERTURBED;
    m.attr("MINOR_BIG_THREE") = TELVA_MINOR_BIG_THREE;
    m.def("minor_from_elements", &from_elements, py::arg("elements"), py::arg("options"),
          py::arg("context") = py::none());
    m.def("minor_from_state", &from_state, py::arg("epoch"), py::arg("pos"), py::arg("vel"),
          py::arg("ecliptic"), py::arg("barycentric"), py::arg("name"), py::arg("options"),
          py::arg("context") = py::none(), py::arg("number") = 0);
    m.def("minor_read", &read, py::arg("path"), py::arg("format") = 0,
          "(elements as dicts, [(line, reason), ...]) of an element file");
    m.def("minor_body_places", &body_places, py::arg("context"), py::arg("kind"), py::arg("number"),
          py::arg("name"), py::arg("tt"), py::arg("deltat"), py::arg("site"), py::arg("threads"),
          py::arg("model") = TELVA_MODEL_IAU1976);
    m.def("minor_bodies_places", &bodies_places);
    m.def("minor_photometry", &photometry);
    m.def("minor_events", &events);
    m.def("minor_bundled_path", []() -> py::object {
        char buf[4096];
        if (telva_minor_bundled_path(buf, sizeof buf) != 0) return py::none();
        return py::str(buf);
    });
}

}  // namespace telva::python
