// Solar eclipses and transits (telva_almanac.h) for telva.almanac: each search on a clone of
// the caller's context in the model asked, with the interpreter lock released.
#include <algorithm>
#include <functional>
#include <optional>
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

using Radii = std::optional<std::tuple<double, double, double>>;
using SiteTuple = std::optional<std::tuple<double, double, double, double, double>>;

// Common frame of the three searches below: it provides the buffer, the private context and the
// unlocked section, while Search makes the library call. start and end serve only to size the
// buffer here; the lambdas pass them to the library themselves. The status is returned, not
// raised.
template <typename Record, typename Search>
std::pair<short, std::vector<Record>> run(const Context &context, double start, double end, int model, Search &&search) {
    check_model(model);
    // Two solar eclipses a lunation at most; transits fewer.
    const int capacity = static_cast<int>(std::min(1.0e6, 2.0 * 13.0 * (std::max(0.0, end - start) / 365.25 + 1.0) + 8.0));
    // Worked sizes, with the span in days: 3652.5 days give 26 * (10 + 1) + 8 = 294 records. An
    // empty or backward span counts as zero and still gives 34, and the limit of a million keeps a
    // huge span from overflowing the int.
    std::vector<Record> found(static_cast<std::size_t>(capacity));
    // Must start at zero: if the clone fails, search is never called and this value alone makes
    // the result empty.
    int count = 0;
    short st;
    {
        py::gil_scoped_release unlocked;
        // The model goes onto a private clone, so the caller's Context is left as it was. If
        // cloning or setting the model fails, own is null and the no-memory status is returned in
        // place of a search.
        ContextPtr own = context.clone();
        if (own && telva_context_set_model(own.get(), model) != 0) own.reset();
        st = own ? search(own.get(), found.data(), capacity, &count) : TELVA_ALMANAC_NO_MEMORY;
    }
    // Cuts the buffer from its capacity to the records found; a negative count is treated as none.
    found.resize(static_cast<std::size_t>(std::max(count, 0)));
    return {st, found};
}

// Without radii the returned record is all zeros and must not be used. The callers test given and
// pass a null pointer to the library in that case.
telva_disk_radii radii_of(const Radii &r, bool &given) {
    given = r.has_value();
    if (!r) return {};
    return {std::get<0>(*r), std::get<1>(*r), std::get<2>(*r)};
}

// Copies by position, so the Python tuple must follow the field order of site_info, which begins
// with latitude, longitude and height.
site_info site_of(const std::tuple<double, double, double, double, double> &s) {
    return {std::get<0>(s), std::get<1>(s), std::get<2>(s), std::get<3>(s), std::get<4>(s)};
}

// Shared by local_solar_eclipses and transits, so a change in the order or number of items alters
// what both return to Python.
py::tuple local_tuple(const telva_local_eclipse &e) {
    return py::make_tuple(e.kind, e.visible, e.tt1, py::make_tuple(e.c1, e.c2, e.maximum, e.c3, e.c4),
                          py::make_tuple(e.altitude[0], e.altitude[1], e.altitude[2], e.altitude[3], e.altitude[4]),
                          e.magnitude, e.obscuration, e.separation, e.delta_t);
}

}  // namespace

void bind_solar(py::module_ &m) {
    m.def("solar_eclipses",
          [](const Context &context, double start, double end, const Radii &radii, int model) {
              bool given = false;
              const telva_disk_radii r = radii_of(radii, given);
              // Capturing by reference is sound because run calls the lambda before it returns,
              // while r, start and end are still alive.
              auto [st, found] = run<telva_solar_eclipse>(context, start, end, model, [&](telva_context *c, telva_solar_eclipse *e, int n, int *k) {
                  return telva_solar_eclipses(c, start, end, given ? &r : nullptr, e, n, k);
              });
              py::list out;
              for (const auto &e : found)
                  out.append(py::make_tuple(e.kind, e.central, e.tt1, e.greatest, e.latitude, e.longitude, e.magnitude,
                                            e.gamma, e.delta_t));
              return py::make_tuple(st, out);
          },
          py::arg("context"), py::arg("start"), py::arg("end"), py::arg("radii") = py::none(),
          py::arg("model") = TELVA_MODEL_IAU1976,
          "(status, [(kind, central, tt1, greatest, latitude, longitude, magnitude, gamma, delta_t)]).");
    m.def("local_solar_eclipses",
          [](const Context &context, const std::tuple<double, double, double, double, double> &site, double start,
             double end, const Radii &radii, int model) {
              bool given = false;
              const telva_disk_radii r = radii_of(radii, given);
              // The site is a required argument here, so its address is passed without a test,
              // whereas transits accepts None.
              const site_info s = site_of(site);
              auto [st, found] = run<telva_local_eclipse>(context, start, end, model, [&](telva_context *c, telva_local_eclipse *e, int n, int *k) {
                  return telva_local_solar_eclipses(c, &s, start, end, given ? &r : nullptr, e, n, k);
              });
              py::list out;
              for (const auto &e : found) out.append(local_tuple(e));
              return py::make_tuple(st, out);
          },
          py::arg("context"), py::arg("site"), py::arg("start"), py::arg("end"), py::arg("radii") = py::none(),
          py::arg("model") = TELVA_MODEL_IAU1976,
          "(status, [(kind, visible, tt1, (c1, c2, maximum, c3, c4), altitudes, magnitude, obscuration, "
          "separation arcsec, delta_t)]).");
    m.def("transits",
          [](const Context &context, py::object target, const SiteTuple &site, double start, double end,
             const Radii &radii, int model) {
              // Reads a Python object and may raise ValueError, so it is done before run releases
              // the interpreter lock. b is a local copy that outlives the search.
              const body b = body_record(target);
              bool given = false;
              const telva_disk_radii r = radii_of(radii, given);
              // Stays zeroed when no site is given. The lambda then passes a null pointer, which
              // selects the geocentre, so the zeros are not taken for a place.
              site_info s{};
              if (site) s = site_of(*site);
              auto [st, found] = run<telva_local_eclipse>(context, start, end, model, [&](telva_context *c, telva_local_eclipse *e, int n, int *k) {
                  return telva_transits(c, &b, site ? &s : nullptr, start, end, given ? &r : nullptr, e, n, k);
              });
              py::list out;
              for (const auto &e : found) out.append(local_tuple(e));
              return py::make_tuple(st, out);
          },
          py::arg("context"), py::arg("body"), py::arg("site"), py::arg("start"), py::arg("end"),
          py::arg("radii") = py::none(), py::arg("model") = TELVA_MODEL_IAU1976,
          "(status, [as local_solar_eclipses]) of Mercury or Venus, from a site or (None) the geocentre.");
    // The library's text is copied into a std::string, from which pybind11 makes the Python str.
    m.def("solar_eclipse_name", [](short kind) { return std::string(telva_solar_eclipse_name(kind)); });
}

}  // namespace telva::python
