// Civil time, TT - UT1, Earth orientation and rise/transit/set for telva._telva: thin
// bindings of telva_civil.h on numpy arrays (the conversions of dates and the exceptions are
// in _utc.py and _events.py).
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "bindings.hpp"
#include "ephemeris_object.hpp"
#include "telva_civil.h"
#include "telva_model.h"

namespace py = pybind11;

namespace telva::python {

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Applies fn(in[i], &out[i]) -> status over a flat array, without the interpreter lock.
template <typename Fn>
py::tuple map_dates(const Doubles &in, Fn fn) {
    // The total element count is used, so an input of any shape gives flat outputs. Arrays are
    // allocated and their pointers taken here because both need the interpreter lock.
    const auto n = static_cast<py::ssize_t>(in.size());
    Doubles out(n);
    py::array_t<short> status(n);
    const double *a = in.data();
    double *o = out.mutable_data();
    short *s = status.mutable_data();
    {
        py::gil_scoped_release unlocked;
        // fn runs without the lock and so must be plain C++ code. Each element gets its own
        // status, so one bad date neither stops the loop nor raises an exception.
        for (py::ssize_t i = 0; i < n; ++i) s[i] = fn(a[i], &o[i]);
    }
    return py::make_tuple(out, status);
}

}  // namespace

void bind_civil(py::module_ &m) {
    m.def("civil_use_leap_table",
          [](py::object path) {
              // None has to be handled before the cast below, which accepts only a bytes object;
              // it becomes the null path.
              if (path.is_none()) return civil_use_leap_table(nullptr);
              // The bytes are copied into a C++ string, so p.c_str() stays valid without reference
              // to the Python object once the lock is released.
              const std::string p = path.cast<py::bytes>();  // file-system bytes
              py::gil_scoped_release unlocked;
              return civil_use_leap_table(p.c_str());
          },
          py::arg("path"),
          "Loads a leap-seconds.list file (bytes; None: the default search); the status.");
    m.def("civil_leap_table_info",
          [] {
              // The size of the buffer goes along with it, and every output starts with a value,
              // so the tuple can be built from defined data even where the function leaves an
              // output alone.
              char path[4096] = "";
              double updated = 0.0, expires = 0.0;
              int leaps = 0;
              const short st = civil_leap_table_info(path, sizeof path, &updated, &expires, &leaps);
              return py::make_tuple(st, std::string(path), updated, expires, leaps);
          },
          "(status, path, updated, expires, entries) of the leap-second table in use.");
    // The message is copied into a Python str at the time of the call, so a later message does not
    // change a text already returned.
    m.def("civil_last_message", [] { return std::string(civil_last_message()); },
          "The last message of the civil-time functions.");
    // The same on arrays of fields of one length (numpy broadcasts them first); a field that
    // no short holds is a bad argument of its element.
    m.def("utc_from_calendars",
          [](const py::array_t<long long, py::array::c_style | py::array::forcecast> &y,
             const py::array_t<long long, py::array::c_style | py::array::forcecast> &mo,
             const py::array_t<long long, py::array::c_style | py::array::forcecast> &d,
             const py::array_t<long long, py::array::c_style | py::array::forcecast> &h,
             const py::array_t<long long, py::array::c_style | py::array::forcecast> &mi, const Doubles &s) {
              const auto n = static_cast<py::ssize_t>(s.size());
              // The seconds array sets the length and the five integer fields are compared with it
              // by element count, before the loop reads them all with one index.
              for (const auto *a : {&y, &mo, &d, &h, &mi}) {
                  if (a->size() != n) throw py::value_error("utc_from_calendars: fields of different lengths");
              }
              Doubles out(n), fraction(n);
              py::array_t<short> status(n);
              const long long *fy = y.data(), *fmo = mo.data(), *fd = d.data(), *fh = h.data(), *fmi = mi.data();
              const double *fs = s.data();
              double *o = out.mutable_data(), *f = fraction.mutable_data();
              short *st = status.mutable_data();
              {
                  py::gil_scoped_release unlocked;
                  // The fields arrive as long long so that a large value can be seen and refused.
                  // Cast straight to short, the year 70000 would wrap to 4464 and pass for a real
                  // date.
                  auto fits = [](long long v) { return v >= SHRT_MIN && v <= SHRT_MAX; };
                  for (py::ssize_t i = 0; i < n; ++i) {
                      if (!fits(fy[i]) || !fits(fmo[i]) || !fits(fd[i]) || !fits(fh[i]) || !fits(fmi[i])) {
                          // Fresh numpy arrays are not cleared, so a refused element needs
                          // explicit zeros; otherwise its places would hold leftover memory.
                          o[i] = f[i] = 0.0;
                          st[i] = TELVA_CIVIL_BAD_ARGUMENT;
                          // Only this element is refused: the loop goes on, and the caller finds
                          // the bad ones through the status array.
                          continue;
                      }
                      st[i] = utc_from_calendar2(static_cast<short>(fy[i]), static_cast<short>(fmo[i]),
                                                 static_cast<short>(fd[i]), static_cast<short>(fh[i]),
                                                 static_cast<short>(fmi[i]), fs[i], &o[i], &f[i]);
                  }
              }
              return py::make_tuple(out, fraction, status);
          },
          "(days' starts, day fractions, statuses) of UTC calendar fields, arrays of one length.");
    m.def("utc_to_calendar",
          [](double jd) {
              short y, mo, d, h, mi;
              double s;
              // The library's outputs are returned beside the status instead of raising here, so
              // the caller has to look at the status before it uses the fields.
              const short st = utc_to_calendar(jd, &y, &mo, &d, &h, &mi, &s);
              return py::make_tuple(st, y, mo, d, h, mi, s);
          },
          "(status, year, month, day, hour, minute, second) of a UTC Julian date.");
    // The library's one ISO-8601 formatter and parser of UTC (telva_civil.h).
    m.def("utc_iso_text", [](double jd, int digits) {
        char text[48];
        const short st = utc_iso_text(jd, digits, text, sizeof text);
        return py::make_tuple(st, std::string(text));
    });
    m.def("utc_from_iso", [](const std::string &text) {
        // Day and fraction start at zero, so the tuple holds defined numbers even if the parser
        // stores nothing; the status tells whether they mean anything.
        double day = 0.0, fraction = 0.0;
        const short st = utc_from_iso2(text.c_str(), &day, &fraction);
        return py::make_tuple(st, day, fraction);
    });
    m.def("utc_to_tt2",
          [](const Doubles &day, const Doubles &fraction) {
              const auto n = static_cast<py::ssize_t>(day.size());
              // Both parts are read with the same index, so a shorter fraction array would be read
              // past its end without this check.
              if (fraction.size() != n) throw py::value_error("utc_to_tt2: parts of different lengths");
              Doubles tt1(n), tt2(n);
              py::array_t<short> status(n);
              const double *a = day.data(), *b = fraction.data();
              double *o1 = tt1.mutable_data(), *o2 = tt2.mutable_data();
              short *st = status.mutable_data();
              {
                  py::gil_scoped_release unlocked;
                  // Day and fraction stay apart from input to output. A single double near 2450000
                  // resolves only about 4.7e-10 day, or 40 microseconds, and adding the parts
                  // would lose anything finer.
                  for (py::ssize_t i = 0; i < n; ++i) st[i] = utc_to_tt2(a[i], b[i], &o1[i], &o2[i]);
              }
              return py::make_tuple(tt1, tt2, status);
          },
          "(TT days, TT fractions, statuses) of UTC dates in two parts.");
    // utc_to_tt is passed as a plain function pointer that matches fn in map_dates: one date in,
    // one date out through a pointer, status returned. Dates here are single doubles, unlike those
    // of utc_to_tt2.
    m.def("utc_to_tt", [](const Doubles &jd) { return map_dates(jd, utc_to_tt); },
          "(TT Julian dates, statuses) of UTC Julian dates.");
    m.def("tt_to_utc", [](const Doubles &jd) { return map_dates(jd, tt_to_utc); },
          "(UTC Julian dates, statuses) of TT Julian dates.");
    m.def("delta_t",
          [](const Doubles &jd) {
              const auto n = static_cast<py::ssize_t>(jd.size());
              Doubles dt(n), sigma(n);
              py::array_t<short> source(n), status(n);
              const double *a = jd.data();
              double *o = dt.mutable_data(), *g = sigma.mutable_data();
              short *src = source.mutable_data(), *st = status.mutable_data();
              {
                  py::gil_scoped_release unlocked;
                  // Value, uncertainty and source are recorded for each date, since one array may
                  // span dates served by different sources. delta_t_source_name turns a source
                  // number into text.
                  for (py::ssize_t i = 0; i < n; ++i) st[i] = delta_t(a[i], &o[i], &g[i], &src[i]);
              }
              return py::make_tuple(dt, sigma, source, status);
          },
          "(TT - UT1 seconds, sigma seconds, sources, statuses) at UTC Julian dates.");
    m.def("delta_t_source_name", [](short s) { return std::string(delta_t_source_name(s)); });
    m.def("eop_load",
          [](py::object path) {
              // Follows the same path as civil_use_leap_table: None is passed on as a null
              // pointer, and a bytes path is copied to a C++ string before the lock is released
              // for the load.
              if (path.is_none()) return eop_load(nullptr);
              const std::string p = path.cast<py::bytes>();  // file-system bytes
              py::gil_scoped_release unlocked;
              return eop_load(p.c_str());
          },
          py::arg("path"), "Loads an EOP C04 series (bytes; None unloads it); the status.");
    m.def("eop_lookup",
          [](const Doubles &jd) {
              const auto n = static_cast<py::ssize_t>(jd.size());
              Doubles u(n), x(n), y(n);
              py::array_t<short> status(n);
              const double *a = jd.data();
              // The trailing underscore keeps the pointer to y apart from the namespace alias py.
              double *pu = u.mutable_data(), *px = x.mutable_data(), *py_ = y.mutable_data();
              short *st = status.mutable_data();
              {
                  py::gil_scoped_release unlocked;
                  // A date that cannot be served shows only in its own status; the other elements
                  // are still looked up.
                  for (py::ssize_t i = 0; i < n; ++i) st[i] = eop_lookup(a[i], &pu[i], &px[i], &py_[i]);
              }
              return py::make_tuple(u, x, y, status);
          },
          "(UT1 - UTC seconds, x arcsec, y arcsec, statuses) at UTC Julian dates.");
    m.def("rise_transit_set",
          [](const Context &context, py::object target, std::vector<double> star, std::vector<double> site,
             double start, double end, short options, int model) {
              // The model is checked before the Python arguments are converted and before the
              // event buffer is allocated.
              check_model(model);
              // Both records start zeroed and only one is filled, by the branch on is_star; the
              // search later gets a pointer to that one and null for the other.
              body planet{};
              cat_entry entry{};
              // 0 for the star, else a body (a body number or a body record).
              const bool is_star = py::isinstance<py::int_>(target) && target.cast<int>() == 0;
              if (is_star) {
                  // Pads a short star with zeros so that the six reads on the next line stay in
                  // bounds; extra values are dropped.
                  star.resize(6, 0.0);
                  make_cat_entry("USR", "star", 0, star[0], star[1], star[2], star[3], star[4], star[5], &entry);
              } else {
                  // The conversion reads a Python object and so has to come before the lock is
                  // released below.
                  planet = body_record(target);
              }
              // Missing site values become 0, and the next line fills site_info by position, so
              // the list must run latitude, longitude, height, temperature, pressure.
              site.resize(5, 0.0);
              const site_info s{site[0], site[1], site[2], site[3], site[4]};
              // Two events a day per crossing kind at most: rise, set, transit and six twilights.
              const int capacity = static_cast<int>(std::min(100000.0, 12.0 * (std::max(end - start, 0.0) + 2.0)));
              // A window of one day gives 12 * (1 + 2) = 36 places and an empty or reversed one
              // 24. Windows longer than about 8331 days reach the limit of 100000.
              std::vector<telva_event> events(static_cast<std::size_t>(std::max(capacity, 1)));
              int count = 0;
              // Returned as the third item of the tuple; it stays 0 when the search does not run.
              short always = 0;
              // The places are computed on a clone of the caller's context, this call's own,
              // so the interpreter lock is released while they search.
              short st;
              {
                  py::gil_scoped_release unlocked;
                  ContextPtr own = context.clone();
                  // A clone that refuses the model is dropped, which skips the search and yields
                  // TELVA_EV_NO_MEMORY with an empty list.
                  if (own && telva_context_set_model(own.get(), model) != 0) own.reset();
                  st = own ? rise_transit_set_r(own.get(), is_star ? nullptr : &planet, is_star ? &entry : nullptr,
                                                &s, start, end, options, events.data(), capacity, &count, &always)
                           : TELVA_EV_NO_MEMORY;
              }
              py::list out;
              for (int i = 0; i < count; ++i) {
                  const telva_event &e = events[static_cast<std::size_t>(i)];
                  // The values are copied into Python objects, so the list does not depend on the
                  // events vector, which is gone when the function returns.
                  out.append(py::make_tuple(e.kind, e.jd_utc, e.altitude, e.azimuth));
              }
              return py::make_tuple(st, out, always);
          },
          py::arg("context"), py::arg("number"), py::arg("star"), py::arg("site"), py::arg("start"),
          py::arg("end"), py::arg("options"), py::arg("model") = TELVA_MODEL_IAU1976,
          "(status, [(kind, UTC Julian date, altitude, azimuth)], always) on a context for a body "
          "(a body number or a (type, number, name) record; 0: the star (ra, dec, pm_ra, pm_dec, parallax, rv)) at a site (lat, lon, height, "
          "temperature, pressure).");
    m.def("event_name", [](short k) { return std::string(event_name(k)); });
    // These constants take their values from the header when the module is imported, so Python
    // code can use the names and need not repeat the numbers.
    m.attr("EV_RISE_SET") = TELVA_EV_RISE_SET;
    m.attr("EV_TRANSIT") = TELVA_EV_TRANSIT;
    m.attr("EV_TWILIGHT") = TELVA_EV_TWILIGHT;
    m.attr("EV_WEATHER") = TELVA_EV_WEATHER;
    // The statuses of telva_civil.h, for telva/_status.py.
    m.attr("CIVIL_OK") = TELVA_CIVIL_OK;
    m.attr("CIVIL_PAST_TABLE") = TELVA_CIVIL_PAST_TABLE;
    m.attr("CIVIL_BEFORE_UTC") = TELVA_CIVIL_BEFORE_UTC;
    m.attr("CIVIL_BAD_ARGUMENT") = TELVA_CIVIL_BAD_ARGUMENT;
    m.attr("CIVIL_NO_TABLE") = TELVA_CIVIL_NO_TABLE;
    m.attr("CIVIL_BAD_FILE") = TELVA_CIVIL_BAD_FILE;
    m.attr("CIVIL_CANNOT_OPEN") = TELVA_CIVIL_CANNOT_OPEN;
    m.attr("CIVIL_NO_EOP") = TELVA_CIVIL_NO_EOP;
    m.attr("CIVIL_OUTSIDE_EOP") = TELVA_CIVIL_OUTSIDE_EOP;
    m.attr("EV_TRUNCATED") = TELVA_EV_TRUNCATED;
    m.attr("EV_PLACE_FAILED") = TELVA_EV_PLACE_FAILED;
    m.attr("EV_ALWAYS_UP") = TELVA_EV_ALWAYS_UP;
    m.attr("EV_NEVER_UP") = TELVA_EV_NEVER_UP;
    // rise_transit_set also returns this status itself, without calling the library's search, when
    // the context cannot be cloned or given the model.
    m.attr("EV_NO_MEMORY") = TELVA_EV_NO_MEMORY;
}

}  // namespace telva::python
