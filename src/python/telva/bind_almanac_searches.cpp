// The almanac's stationary points, nodes, apsides, least separations and occultations
// (telva_almanac.h) for telva.almanac: each on a clone of the caller's context in the model
// asked, with the interpreter lock released.
#include <algorithm>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "bindings.hpp"
#include "ephemeris_object.hpp"
#include "telva_almanac.h"
#include "telva_model.h"

namespace py = pybind11;

namespace telva::python {

namespace {

// A target: a body (a number or a record) or, for 0, the star of six values.
struct Target {
    // Tells which of the two records below is filled; the other keeps its zero bytes and must not
    // be handed to a search.
    bool is_star = false;
    body object{};
    cat_entry star{};
};

// Reads the Python target into plain records, so it must run while the interpreter lock is held.
// star is taken by value because it is resized here; for a body target its contents are ignored.
Target target_of(py::object target, std::vector<double> star) {
    Target t;
    // The type test comes first so that a body record is never cast to int. Only the integer 0
    // selects the star; other integers go to body_record.
    t.is_star = py::isinstance<py::int_>(target) && target.cast<int>() == 0;
    if (t.is_star) {
        // Missing values become 0 and values past the sixth are dropped: {5.0, 20.0} gives right
        // ascension 5, declination 20 and zero proper motion, parallax and radial velocity.
        // Without this the indexing on the next line could run past the end.
        star.resize(6, 0.0);
        make_cat_entry("USR", "star", 0, star[0], star[1], star[2], star[3], star[4], star[5], &t.star);
    } else {
        t.object = body_record(target);
    }
    return t;
}

// Runs a search that already holds its own window and target: the callable receives only the
// clone, the buffer, its capacity and the count. start and end serve here just to size the buffer,
// so a caller must pass the same window that its lambda captures.
template <typename Search>
py::tuple run(Search &&search, const Context &context, double start, double end, int model, int per_year) {
    check_model(model);
    const double years = std::max(0.0, end - start) / 365.25 + 1.0;
    // With per_year 16 and a window of 365.25 days the capacity is 16 * 2 + 8 = 40; an empty or
    // reversed window gets 24. The upper limit keeps the value within int.
    const int capacity = static_cast<int>(std::min(1.0e7, per_year * years + 8.0));
    std::vector<telva_almanac_event> events(static_cast<std::size_t>(capacity));
    int count = 0;
    short st;
    {
        // The callable runs without the interpreter lock, so it may capture plain C++ values but
        // must not use Python objects. The lock is back before the list is built.
        py::gil_scoped_release unlocked;
        ContextPtr own = context.clone();
        // Resetting the clone sends a refused model down the same path as a failed clone: the
        // search is skipped, count stays 0 and the status is TELVA_ALMANAC_NO_MEMORY.
        if (own && telva_context_set_model(own.get(), model) != 0) own.reset();
        st = own ? search(own.get(), events.data(), capacity, &count) : TELVA_ALMANAC_NO_MEMORY;
    }
    py::list out;
    for (int i = 0; i < count; ++i) {
        const telva_almanac_event &e = events[static_cast<std::size_t>(i)];
        out.append(py::make_tuple(e.kind, e.tt1, e.tt2, e.quantity, e.fraction));
    }
    return py::make_tuple(st, out);
}

}  // namespace

void bind_almanac_searches(py::module_ &m) {
    m.def("stationary_points",
          [](const Context &context, py::object planet, double start, double end, int model) {
              const body b = body_record(planet);
              // Capturing by reference is enough because run calls the lambda before it returns,
              // while b, start and end still exist. Mercury has about 3.2 synodic periods a year
              // with two stations in each, which stays under the 8 allowed.
              return run([&](telva_context *c, telva_almanac_event *e, int n, int *k) {
                  return telva_stationary_points(c, &b, start, end, e, n, k);
              }, context, start, end, model, 8);
          },
          py::arg("context"), py::arg("body"), py::arg("start"), py::arg("end"), py::arg("model") = TELVA_MODEL_IAU1976,
          "(status, [(kind, tt1, tt2, longitude, fraction)]) of a planet between two TT Julian dates.");
    m.def("moon_nodes",
          [](const Context &context, double start, double end, int model) {
              // Two node crossings in each of up to 14 draconic months a year; the true number of
              // months is about 13.4.
              return run([&](telva_context *c, telva_almanac_event *e, int n, int *k) {
                  return telva_moon_nodes(c, start, end, e, n, k);
              }, context, start, end, model, 2 * 14);
          },
          py::arg("context"), py::arg("start"), py::arg("end"), py::arg("model") = TELVA_MODEL_IAU1976,
          "(status, [(kind, tt1, tt2, longitude, fraction)]) between two TT Julian dates.");
    m.def("planet_apsides",
          [](const Context &context, py::object planet, double start, double end, int model) {
              const body b = body_record(planet);
              // Mercury, the fastest planet, goes round about 4.2 times a year and so passes some
              // 8.3 apsides, about half of the 16 allowed for.
              return run([&](telva_context *c, telva_almanac_event *e, int n, int *k) {
                  return telva_planet_apsides(c, &b, start, end, e, n, k);
              }, context, start, end, model, 16);
          },
          py::arg("context"), py::arg("body"), py::arg("start"), py::arg("end"), py::arg("model") = TELVA_MODEL_IAU1976,
          "(status, [(kind, tt1, tt2, distance AU, 0)]) of a planet between two TT Julian dates.");
    m.def("least_separations",
          [](const Context &context, py::object first, py::object second, std::vector<double> star, double start,
             double end, int model) {
              const body a = body_record(first);
              // Both targets are converted before run releases the lock. An int 0 is the star only
              // as the second target; the first goes straight to body_record.
              const Target t = target_of(second, std::move(star));
              return run([&](telva_context *c, telva_almanac_event *e, int n, int *k) {
                  // Exactly one of the two pointers is non-null, and is_star decides which, so the
                  // search is given either the second body or the star.
                  return telva_least_separations(c, &a, t.is_star ? nullptr : &t.object, t.is_star ? &t.star : nullptr,
                                                 start, end, e, n, k);
              }, context, start, end, model, 30);
          },
          py::arg("context"), py::arg("first"), py::arg("second"), py::arg("star"), py::arg("start"), py::arg("end"),
          py::arg("model") = TELVA_MODEL_IAU1976,
          "(status, [(kind, tt1, tt2, separation degrees, fraction)]) of a body with a body or (second 0) the star "
          "(ra, dec, pm_ra, pm_dec, parallax, rv) between two TT Julian dates.");
    m.def("occultations",
          [](const Context &context, py::object target, std::vector<double> star, std::vector<double> site,
             double deltat, double start, double end, int model) {
              // Occultations come back in a record type of their own, so this function repeats the
              // steps of run instead of calling it.
              check_model(model);
              const Target t = target_of(target, std::move(star));
              // A short site is filled up with zeros, so {51.5, 0.0} gets height, temperature and
              // pressure 0; values past the fifth are dropped. The next line fills site_info by
              // position, so the order latitude, longitude, height, temperature, pressure must be
              // kept.
              site.resize(5, 0.0);
              const site_info s{site[0], site[1], site[2], site[3], site[4]};
              const double years = std::max(0.0, end - start) / 365.25 + 1.0;
              // The Moon passes a given star about 13.4 times a year, hence 14 a year: a window of
              // 365.25 days gets 14 * 2 + 8 = 36 places.
              const int capacity = static_cast<int>(std::min(1.0e6, 14.0 * years + 8.0));
              std::vector<telva_occultation> found(static_cast<std::size_t>(capacity));
              int count = 0;
              short st;
              {
                  py::gil_scoped_release unlocked;
                  ContextPtr own = context.clone();
                  if (own && telva_context_set_model(own.get(), model) != 0) own.reset();
                  st = own ? telva_occultations(own.get(), t.is_star ? nullptr : &t.object, t.is_star ? &t.star : nullptr,
                                                &s, deltat, start, end, found.data(), capacity, &count)
                           : TELVA_ALMANAC_NO_MEMORY;
              }
              py::list out;
              for (int i = 0; i < count; ++i) {
                  const telva_occultation &o = found[static_cast<std::size_t>(i)];
                  // The angle, limb and altitude of each contact travel as a nested tuple, so the
                  // Python side unpacks eight items in exactly this order.
                  out.append(py::make_tuple(o.tt1, o.disappearance, o.reappearance, o.greatest, o.least_separation,
                                            py::make_tuple(o.disappearance_angle, o.disappearance_limb,
                                                           o.disappearance_altitude),
                                            py::make_tuple(o.reappearance_angle, o.reappearance_limb,
                                                           o.reappearance_altitude),
                                            o.fraction));
              }
              return py::make_tuple(st, out);
          },
          py::arg("context"), py::arg("target"), py::arg("star"), py::arg("site"), py::arg("deltat"), py::arg("start"),
          py::arg("end"), py::arg("model") = TELVA_MODEL_IAU1976,
          "(status, [(tt1, disappearance, reappearance, greatest, least separation, (angle, limb, altitude) at "
          "disappearance, the same at reappearance, fraction)]) of a body or (target 0) the star by the Moon from a "
          "site (lat, lon, height, temperature, pressure), TT - UT1 deltat, between two TT Julian dates.");
    m.def("limb_name", [](short limb) { return std::string(telva_limb_name(limb)); });
}

}  // namespace telva::python
