// star_places, body_places and horizon of telva._telva: the batch functions of telva_r.h on
// numpy arrays.  The package's _places.py checks, converts and broadcasts the arguments;
// every array reaching these functions is float64 with n elements, or one element that is
// repeated (a column of stride 0), so the inputs are read where they lie and the outputs are
// the only arrays of n elements made.
//
// The batch is always given a status array: element i's status is the scalar function's,
// and _batch.py turns the statuses into exceptions or NaN (telva/_status.py names them).
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "bindings.hpp"
#include "ephemeris_object.hpp"
#include "telva_minor.h"
#include "telva_model.h"
#include "telva_satellite.h"

namespace py = pybind11;

namespace telva::python {
namespace {

using Doubles = py::array_t<double, py::array::c_style>;
using Statuses = py::array_t<short, py::array::c_style>;

// An input column: the array (kept referenced) and its telva_column view.
struct Input {
    // This reference keeps the numpy buffer alive while the batch reads it with the interpreter
    // lock released.
    py::array array;
    // The view borrows array's data and its stride counts doubles, not bytes. It is valid only as
    // long as this Input lives, so an Input must outlast the library call that gets its column.
    telva_column column{nullptr, 0};
};

// Reads the buffer where it lies and converts nothing: a wrong dtype raises TypeError, a wrong
// shape ValueError. name is put in the message so that the caller sees which argument was refused.
Input input(const py::handle &value, std::size_t n, const char *name) {
    Input in;
    // The borrow checks nothing, so the isinstance test has to stay first in the condition below,
    // before dtype() is asked of the object. The dtype is compared by identity, which also refuses
    // a float64 of foreign byte order.
    in.array = py::reinterpret_borrow<py::array>(value);
    if (!py::isinstance<py::array>(value) || !in.array.dtype().is(py::dtype::of<double>())) {
        throw py::type_error(std::string(name) + ": a float64 array is needed");
    }
    const auto *data = static_cast<const double *>(in.array.data());
    // Tested before the shape, so one element in any number of dimensions is accepted, whatever n
    // is; stride 0 makes every index read that same element.
    if (in.array.size() == 1) {
        in.column = {data, 0};
    } else if (in.array.ndim() == 1 && static_cast<std::size_t>(in.array.shape(0)) == n &&
               in.array.strides(0) % static_cast<py::ssize_t>(sizeof(double)) == 0) {
        // numpy gives strides in bytes and the column wants elements: a view such as tt[::2] has
        // 16 bytes, hence stride 2, and tt[::-1] has -8, hence -1, with data already at its first
        // logical element. A byte stride that is not a multiple of 8, as a field of a packed
        // record array can have, fails the test above and is refused.
        in.column = {data, in.array.strides(0) / static_cast<py::ssize_t>(sizeof(double))};
    } else {
        throw py::value_error(std::string(name) + ": one element or a 1-d array of " +
                              std::to_string(n) + " float64 values is needed");
    }
    return in;
}

site_info site_of(const py::object &site) {
    // The cast takes a sequence of numbers; None or a non-numeric item fails here, before the
    // length is looked at. The five values fill site_info by position, so the tuple's order must
    // stay that of the struct's fields.
    const auto t = site.cast<std::vector<double>>();
    if (t.size() != 5) throw py::value_error("site: (lat, lon, height, temperature, pressure)");
    return site_info{t[0], t[1], t[2], t[3], t[4]};
}

// Raises the exception for a batch function's negative code; n is the batch's size.
void check(long rc, std::size_t n) {
    // Only failures of the whole call are raised. Other values, 0 among them, fall through to
    // default, and what went wrong with single elements stays in the status array. A new batch
    // code needs its own case here to become an exception.
    switch (rc) {
        case TELVA_BATCH_BAD_ARGUMENT: throw py::value_error("a missing array");
        case TELVA_BATCH_BAD_KIND: throw py::value_error("kind: not a kind of place");
        case TELVA_BATCH_NO_SITE: throw py::value_error("this kind of place needs a site");
        case TELVA_BATCH_BAD_THREADS: throw py::value_error("threads: must be 0 or more");
        case TELVA_BATCH_NO_MEMORY: throw std::bad_alloc();
        case TELVA_BATCH_TOO_MANY:  // OverflowError
            throw std::overflow_error("n = " + std::to_string(n) +
                                      ": more elements than a column's memory can span (a "
                                      "stride or a size beyond the process's address range)");
        default: break;
    }
}

// A worker context of the call: a clone of the Ephemeris's own, in the model profile asked.
ContextPtr model_clone(const Context &context, int model) {
    // clone() takes the Context's mutex, and the callers come here with the interpreter lock
    // released, so a thread waiting for its turn does not hold up the interpreter.
    ContextPtr own = context.clone();
    // A refused model gives a null context, not an exception. The entry points run check_model
    // first, so a bad model number has already ended in ValueError by the time a clone is made.
    if (own && telva_context_set_model(own.get(), model) != 0) own.reset();
    return own;
}


py::tuple star_places(const Context &context, int kind, std::size_t n, py::handle tt,
                      py::handle deltat, py::object site, py::handle ra, py::handle dec,
                      py::handle pm_ra, py::handle pm_dec, py::handle parallax, py::handle rv,
                      int threads, int model) {
    check_model(model);
    // The arguments are checked in this order, so with several bad arrays the first one listed is
    // reported. The Inputs stay in scope until the function returns, past the unlocked block that
    // uses their columns.
    const Input t = input(tt, n, "tt"), dt = input(deltat, n, "deltat"), r = input(ra, n, "ra"),
                d = input(dec, n, "dec"), pr = input(pm_ra, n, "pm_ra"),
                pd = input(pm_dec, n, "pm_dec"), px = input(parallax, n, "parallax"),
                v = input(rv, n, "rv");
    site_info where{};
    const bool has_site = !site.is_none();
    // where is handed on only when a site was given; otherwise the library gets a null pointer,
    // and a kind that needs a site comes back as TELVA_BATCH_NO_SITE.
    if (has_site) where = site_of(site);
    Doubles ra_out(n), dec_out(n);
    Statuses status(n);
    // Raw pointers are taken while the interpreter lock is held, because the unlocked block below
    // must not touch Python objects.
    double *ro = ra_out.mutable_data(), *dout = dec_out.mutable_data();
    short *st = status.mutable_data();
    long rc;
    {
        py::gil_scoped_release unlocked;
        // Declared after unlocked, so it is destroyed first: the clone is freed before the lock is
        // taken again. If cloning throws, unwinding takes the lock back as well.
        ContextPtr own = model_clone(context, model);
        // Filled by position, so the order has to match the members of telva_star_columns.
        const telva_star_columns cols{r.column, d.column, pr.column, pd.column, px.column, v.column};
        rc = telva_star_places_columns(own.get(), kind, t.column, nullptr, dt.column,
                                       has_site ? &where : nullptr, n, &cols, ro, dout, st,
                                       threads);
    }
    // Checked before the tuple is built, so when the whole call fails the output arrays are
    // dropped and never reach Python.
    check(rc, n);
    return py::make_tuple(ra_out, dec_out, status);
}

// One body at n dates: a single record serves the whole batch, while tt and deltat are columns.
py::tuple body_places(const Context &context, int kind, py::handle body_arg, std::size_t n, py::handle tt,
                      py::handle deltat, py::object site, int threads, int model) {
    check_model(model);
    const Input t = input(tt, n, "tt"), dt = input(deltat, n, "deltat");
    site_info where{};
    const bool has_site = !site.is_none();
    if (has_site) where = site_of(site);
    // Reads Python objects, so it has to come before the lock is released.
    const body object = body_record(body_arg);
    Doubles ra_out(n), dec_out(n), dis_out(n);
    Statuses status(n);
    double *ro = ra_out.mutable_data(), *dout = dec_out.mutable_data(),
           *so = dis_out.mutable_data();
    short *st = status.mutable_data();
    long rc;
    {
        py::gil_scoped_release unlocked;
        ContextPtr own = model_clone(context, model);
        rc = telva_body_places(own.get(), kind, &object, nullptr, n, t.column, dt.column,
                               has_site ? &where : nullptr, ro, dout, so, st, threads);
    }
    check(rc, n);
    return py::make_tuple(ra_out, dec_out, dis_out, status);
}

// Places of many bodies (body records) at one date (telva_bodies_places).
py::tuple bodies_places(const Context &context, int kind, double tt, double deltat, py::list bodies,
                        py::object site, int threads, int model) {
    check_model(model);
    // The batch size comes from the list itself; tt and deltat are plain numbers shared by all the
    // bodies.
    const std::size_t n = bodies.size();
    std::vector<body> records;
    records.reserve(n);
    // The records are copied into one contiguous block, which the library can read without the
    // interpreter lock. The first bad entry raises and nothing is computed.
    for (const py::handle b : bodies) records.push_back(body_record(b));
    site_info where{};
    const bool has_site = !site.is_none();
    if (has_site) where = site_of(site);
    Doubles ra_out(n), dec_out(n), dis_out(n);
    Statuses status(n);
    double *ro = ra_out.mutable_data(), *dout = dec_out.mutable_data(),
           *so = dis_out.mutable_data();
    short *st = status.mutable_data();
    long rc;
    {
        py::gil_scoped_release unlocked;
        ContextPtr own = model_clone(context, model);
        rc = telva_bodies_places(own.get(), kind, tt, nullptr, deltat, has_site ? &where : nullptr, n,
                                 records.data(), ro, dout, so, st, threads);
    }
    check(rc, n);
    return py::make_tuple(ra_out, dec_out, dis_out, status);
}

// Unlike the place functions it has no status array, so a failure can show only through rc or in
// the values themselves.
py::tuple horizon(const Context &context, std::size_t n, py::handle tt, py::handle deltat,
                  py::object site, py::handle ra, py::handle dec, int ref_option, double xp,
                  double yp, int threads, int model) {
    check_model(model);
    const Input t = input(tt, n, "tt"), dt = input(deltat, n, "deltat"), r = input(ra, n, "ra"),
                d = input(dec, n, "dec");
    // The site is not optional here: None fails the cast in site_of.
    const site_info where = site_of(site);
    Doubles zd(n), az(n), rar(n), decr(n);
    double *z = zd.mutable_data(), *a = az.mutable_data(), *rr = rar.mutable_data(),
           *dr = decr.mutable_data();
    long rc;
    {
        py::gil_scoped_release unlocked;
        ContextPtr own = model_clone(context, model);
        rc = telva_horizon(own.get(), n, t.column, dt.column, xp, yp, &where, r.column, d.column,
                           static_cast<short>(ref_option), z, a, rr, dr, threads);
    }
    check(rc, n);
    return py::make_tuple(zd, az, rar, decr);
}

// The hour angles of n intermediate places (telva_intermediate_hour_angle element by element).
Doubles intermediate_hour_angle(std::size_t n, py::handle tt, py::handle deltat, double longitude,
                                py::handle ra) {
    // No context and no model are involved; the arguments still pass through input(), so single
    // elements repeat here too.
    const Input t = input(tt, n, "tt"), dt = input(deltat, n, "deltat"), r = input(ra, n, "ra");
    Doubles out(n);
    double *o = out.mutable_data();
    // The index is made signed before the multiplication because a stride may be negative: i = 3
    // with stride -1 must give -3, where an unsigned product would wrap.
    auto at = [](const telva_column &c, std::size_t i) { return c.data[static_cast<std::ptrdiff_t>(i) * c.stride]; };
    for (std::size_t i = 0; i < n; ++i)
        o[i] = telva_intermediate_hour_angle(at(t.column, i), 0.0, at(dt.column, i), longitude, at(r.column, i));
    return out;
}

}  // namespace

// Accepts either a (type, number, name) tuple or a plain body number from 1 to 11. It works on
// Python objects, so the caller must hold the interpreter lock.
body body_record(py::handle value) {
    body object{};
    if (py::isinstance<py::tuple>(value)) {
        const auto t = py::reinterpret_borrow<py::tuple>(value);
        if (t.size() != 3) throw py::value_error("body: a record is (type, number, name)");
        const std::string name = t[2].cast<std::string>();
        const int type = t[0].cast<int>(), number = t[1].cast<int>();
        // The range is tested while the values are still int, since a cast to short would turn
        // 40000 into -25536 and hide the mistake. name holds UTF-8 bytes, so the limit of 99
        // counts bytes, not characters.
        if (type < 0 || type > TELVA_BODY_SATELLITE || number < -32768 || number > 32767 || name.size() > 99)
            throw py::value_error("body: not a body record");
        object.type = static_cast<short>(type);
        object.number = static_cast<short>(number);
        // Copies the terminating zero too, at most 99 + 1 = 100 bytes.
        std::memcpy(object.name, name.c_str(), name.size() + 1);
        return object;
    }
    const int number = value.cast<int>();
    // The range test comes first, so set_body sees only 1 to 11 and the cast to short loses
    // nothing. A number that set_body itself refuses gives the same ValueError.
    if (number < 1 || number > 11 || set_body(0, static_cast<short>(number), "body", &object) != 0)
        throw py::value_error("body: the library's body numbers are 1 to 11");
    return object;
}

void bind_places(py::module_ &m) {
    // The values are taken from the C headers, so the Python side compares with the same numbers
    // as the library and has no copy to keep in step.
    m.attr("ASTROMETRIC") = TELVA_PLACE_ASTROMETRIC;
    m.attr("VIRTUAL") = TELVA_PLACE_VIRTUAL;
    m.attr("APPARENT") = TELVA_PLACE_APPARENT;
    m.attr("TOPOCENTRIC") = TELVA_PLACE_TOPOCENTRIC;
    m.attr("LOCAL") = TELVA_PLACE_LOCAL;
    m.attr("INTERMEDIATE") = TELVA_PLACE_INTERMEDIATE;
    m.attr("TOPO_INTERMEDIATE") = TELVA_PLACE_TOPO_INTERMEDIATE;
    m.attr("MODEL_IAU1976") = TELVA_MODEL_IAU1976;
    m.attr("MODEL_IAU2006") = TELVA_MODEL_IAU2006;
    m.attr("MODEL_NOT_EARTH") = TELVA_MODEL_NOT_EARTH;
    // The statuses of the place functions (telva.h), for telva/_status.py.
    m.attr("EPH_BAD_REQUEST") = TELVA_EPH_BAD_REQUEST;
    m.attr("EPH_NOT_LOADED") = TELVA_EPH_NOT_LOADED;
    m.attr("EPH_OUT_OF_RANGE") = TELVA_EPH_OUT_OF_RANGE;
    m.attr("EPH_READ_FAILED") = TELVA_EPH_READ_FAILED;
    m.attr("PLANET_EARTH_OFFSET") = TELVA_PLANET_EARTH_OFFSET;
    m.attr("PLANET_LIGHTTIME_UNSETTLED") = TELVA_PLANET_LIGHTTIME_UNSETTLED;
    m.attr("PLANET_OBSERVER_AT_BODY") = TELVA_PLANET_OBSERVER_AT_BODY;
    m.attr("EPH_LOAD_OK") = TELVA_EPH_LOAD_OK;
    m.attr("EPH_LOAD_OPEN_OR_DENUM") = TELVA_EPH_LOAD_OPEN_OR_DENUM;
    // pybind11 pairs each py::arg with a C++ parameter by position, so a parameter added or moved
    // above must be added or moved here as well. A negative n does not convert to std::size_t and
    // is refused with TypeError.
    m.def("star_places", &star_places, py::arg("context"), py::arg("kind"), py::arg("n"),
          py::arg("tt"), py::arg("deltat"), py::arg("site"), py::arg("ra"), py::arg("dec"),
          py::arg("pm_ra"), py::arg("pm_dec"), py::arg("parallax"), py::arg("rv"),
          py::arg("threads"), py::arg("model") = TELVA_MODEL_IAU1976,
          "(ra, dec, status) of n stars; see telva.star_places.");
    // body stands before n, as in the C++ signature. Here and in the other functions that take a
    // model, leaving it out selects TELVA_MODEL_IAU1976.
    m.def("body_places", &body_places, py::arg("context"), py::arg("kind"), py::arg("body"),
          py::arg("n"), py::arg("tt"), py::arg("deltat"), py::arg("site"), py::arg("threads"),
          py::arg("model") = TELVA_MODEL_IAU1976,
          "(ra, dec, distance, status) of a body at n dates; see "
          "telva.body_places.");
    // bodies must be a real list: the py::list parameter refuses a tuple or a generator with
    // TypeError.
    m.def("bodies_places", &bodies_places, py::arg("context"), py::arg("kind"), py::arg("tt"),
          py::arg("deltat"), py::arg("bodies"), py::arg("site"), py::arg("threads"),
          py::arg("model") = TELVA_MODEL_IAU1976,
          "(ra, dec, distance, status) of many bodies at one date; see telva.bodies_places.");
    m.def("intermediate_hour_angle", &intermediate_hour_angle, py::arg("n"), py::arg("tt"),
          py::arg("deltat"), py::arg("longitude"), py::arg("ra"),
          "hour angles of n intermediate places; see telva.intermediate_hour_angle.");
    m.def("horizon", &horizon, py::arg("context"), py::arg("n"), py::arg("tt"), py::arg("deltat"),
          py::arg("site"), py::arg("ra"), py::arg("dec"), py::arg("ref_option"), py::arg("xp"),
          py::arg("yp"), py::arg("threads"), py::arg("model") = TELVA_MODEL_IAU1976,
          "(zd, az, ra_refracted, dec_refracted) of n places; see telva.horizon.");
}

}  // namespace telva::python
