// The almanac's searches (telva_almanac.h) for telva.almanac: each on a clone of the caller's
// context in the model asked, with the interpreter lock released.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bindings.hpp"
#include "ephemeris_object.hpp"
#include "telva_almanac.h"
#include "telva_model.h"

namespace py = pybind11;

namespace telva::python {

namespace {

using Search = std::function<short(telva_context *, double, double, telva_almanac_event *, int, int *)>;
using BodySearch = short (*)(telva_context *, const body *, double, double, telva_almanac_event *, int, int *);

// Runs one event search and turns its result into the Python pair of a status and a list of event
// tuples. The buffer is sized and allocated with the interpreter lock held, the search fills it
// with the lock released, and the list is built once the lock is back. start and end are used
// twice: to size the buffer and as the window handed to the search.
py::tuple run(const Search &search, const Context &context, double start, double end, int model, int per_year) {
    check_model(model);
    // The most events the window can hold, with room at both ends.
    const double years = std::max(0.0, end - start) / 365.25 + 1.0;
    // For a window of 365.25 days and per_year 4, years is 2 and the capacity 4 * 2 + 8 = 16; a
    // reversed window counts as empty and gets 12. The cap at ten million keeps the conversion to
    // int in range however long the window is.
    const int capacity = static_cast<int>(std::min(1.0e7, per_year * years + 8.0));
    std::vector<telva_almanac_event> events(static_cast<std::size_t>(capacity));
    int count = 0;
    short st;
    {
        // No Python object may be touched until this block ends. own is declared after unlocked,
        // so the clone is destroyed first, still without the lock.
        py::gil_scoped_release unlocked;
        ContextPtr own = context.clone();
        // A clone that does not take the model is dropped, so the next line reports it with the
        // same status as a failed clone. count then stays 0 and the list comes out empty.
        if (own && telva_context_set_model(own.get(), model) != 0) own.reset();
        st = own ? search(own.get(), start, end, events.data(), capacity, &count) : TELVA_ALMANAC_NO_MEMORY;
    }
    py::list out;
    for (int i = 0; i < count; ++i) {
        const telva_almanac_event &e = events[static_cast<std::size_t>(i)];
        out.append(py::make_tuple(e.kind, e.tt1, e.tt2, e.quantity, e.fraction));
    }
    return py::make_tuple(st, out);
}

}  // namespace

void bind_almanac(py::module_ &m) {
    m.def("moon_phases",
          [](const Context &context, double start, double end, int model) {
              // Four phases in each of up to 14 lunations a year, a little above the true 12.4; a
              // window of 365.25 days gets 56 * 2 + 8 = 120 places.
              return run(telva_moon_phases, context, start, end, model, 4 * 14);
          },
          py::arg("context"), py::arg("start"), py::arg("end"), py::arg("model") = TELVA_MODEL_IAU1976,
          "(status, [(kind, tt1, tt2, elongation, fraction)]) between two TT Julian dates.");
    m.def("seasons",
          [](const Context &context, double start, double end, int model) {
              return run(telva_seasons, context, start, end, model, 4);
          },
          py::arg("context"), py::arg("start"), py::arg("end"), py::arg("model") = TELVA_MODEL_IAU1976,
          "(status, [(kind, tt1, tt2, longitude, 0)]) between two TT Julian dates.");
    // The searches for a body (a body number).
    const auto with_body = [](BodySearch search, int per_year) {
        // The returned function holds copies of the search pointer and per_year, so it stays valid
        // after with_body has returned and the module keeps it.
        return [search, per_year](const Context &context, py::object target, double start, double end, int model) {
            // The Python target has to become a plain body record here, because run releases the
            // lock before it searches. The inner lambda then supplies &b, the one argument Search
            // has no place for; b outlives the call since run returns first.
            const body b = body_record(target);
            return run([&](telva_context *c, double a, double z, telva_almanac_event *e, int n, int *k) {
                return search(c, &b, a, z, e, n, k);
            }, context, start, end, model, per_year);
        };
    };
    m.def("planet_conjunctions", with_body(telva_planet_conjunctions, 8), py::arg("context"), py::arg("body"),
          py::arg("start"), py::arg("end"), py::arg("model") = TELVA_MODEL_IAU1976,
          "(status, [(kind, tt1, tt2, longitude difference, fraction)]) of a planet between two TT Julian dates.");
    m.def("greatest_elongations", with_body(telva_greatest_elongations, 8), py::arg("context"), py::arg("body"),
          py::arg("start"), py::arg("end"), py::arg("model") = TELVA_MODEL_IAU1976,
          "(status, [(kind, tt1, tt2, elongation, fraction)]) of Mercury or Venus between two TT Julian dates.");
    m.def("moon_apsides",
          [](const Context &context, double start, double end, int model) {
              // A perigee and an apogee in each of up to 14 anomalistic months a year, where the
              // true number is about 13.3.
              return run(telva_moon_apsides, context, start, end, model, 2 * 14);
          },
          py::arg("context"), py::arg("start"), py::arg("end"), py::arg("model") = TELVA_MODEL_IAU1976,
          "(status, [(kind, tt1, tt2, distance km, fraction)]) between two TT Julian dates.");
    m.def("lunar_eclipses",
          [](const Context &context, double start, double end, int shadow, int model) {
              // This search fills telva_lunar_eclipse records and takes a shadow argument, so it
              // does not fit Search and repeats the steps of run, the model check included.
              check_model(model);
              // A window of 365.25 days gives 4 * (1 + 2) = 12 places and an empty or reversed one
              // 8. A calendar year has at most five lunar eclipses, penumbral ones included.
              const int capacity = static_cast<int>(std::min(1.0e6, 4.0 * (std::max(0.0, end - start) / 365.25 + 2.0)));
              std::vector<telva_lunar_eclipse> found(static_cast<std::size_t>(capacity));
              int count = 0;
              short st;
              {
                  py::gil_scoped_release unlocked;
                  ContextPtr own = context.clone();
                  if (own && telva_context_set_model(own.get(), model) != 0) own.reset();
                  st = own ? telva_lunar_eclipses(own.get(), start, end, shadow, found.data(), capacity, &count)
                           : TELVA_ALMANAC_NO_MEMORY;
              }
              py::list out;
              for (int i = 0; i < count; ++i) {
                  const telva_lunar_eclipse &e = found[static_cast<std::size_t>(i)];
                  out.append(py::make_tuple(e.kind, e.tt1, e.greatest,
                                            py::make_tuple(e.p1, e.u1, e.u2, e.u3, e.u4, e.p4),
                                            e.umbral_magnitude, e.penumbral_magnitude, e.gamma));
              }
              return py::make_tuple(st, out);
          },
          py::arg("context"), py::arg("start"), py::arg("end"), py::arg("shadow"),
          py::arg("model") = TELVA_MODEL_IAU1976,
          "(status, [(kind, tt1, greatest, (p1, u1, u2, u3, u4, p4), umbral magnitude, penumbral magnitude, "
          "gamma degrees)]) between two TT Julian dates; the dates tt1 + each, NaN for a contact not made.");
    // The C string is copied into a std::string, which pybind11 turns into a Python str, so Python
    // never holds a pointer into the library.
    m.def("eclipse_name", [](short kind) { return std::string(telva_eclipse_name(kind)); });
    m.attr("SHADOW_CHAUVENET") = TELVA_SHADOW_CHAUVENET;
    m.attr("SHADOW_DANJON") = TELVA_SHADOW_DANJON;
    m.def("almanac_name", [](short kind) { return std::string(telva_almanac_name(kind)); });
    m.attr("ALMANAC_OK") = TELVA_ALMANAC_OK;
    m.attr("ALMANAC_TRUNCATED") = TELVA_ALMANAC_TRUNCATED;
    m.attr("ALMANAC_BAD_ARGUMENT") = TELVA_ALMANAC_BAD_ARGUMENT;
    m.attr("ALMANAC_PLACE_FAILED") = TELVA_ALMANAC_PLACE_FAILED;
    m.attr("ALMANAC_NO_MEMORY") = TELVA_ALMANAC_NO_MEMORY;
}

}  // namespace telva::python
