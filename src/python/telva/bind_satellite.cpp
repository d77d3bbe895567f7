// Artificial satellites for telva/satellite.py (telva_satellite.h): element sets read from
// text, the orbit model over arrays of instants (TEME or the terrestrial frame, on the
// batch's threads), look angles from a site, and passes.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "bindings.hpp"
#include "ephemeris_object.hpp"
#include "telva_model.h"
#include "telva_satellite.h"

namespace py = pybind11;

namespace telva::python {
namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Deleter for the unique_ptr in SatelliteHandle. The object comes from telva_satellite_new, so it
// has to go back through telva_satellite_free and not through delete. A unique_ptr skips its
// deleter when it is empty, so no null test is needed here.
struct SatelliteFree {
    void operator()(telva_satellite *s) const { telva_satellite_free(s); }
};
// The same arrangement for the result of telva_satellite_read_text, so that satellites_read
// releases the file object on each way out, including an exception thrown while the Python lists
// are built.
struct FileFree {
    void operator()(telva_satellite_file *f) const { telva_satellite_file_free(f); }
};

// One satellite: the library's object, shared by every Python reference to it.
struct SatelliteHandle {
    // Sole owner of the satellite. make fills it just after its null check, which is why the
    // properties below pass s.get() on without testing it. The satellite is freed when the last
    // shared_ptr to the handle goes, whether Python or a running call holds it.
    std::unique_ptr<telva_satellite, SatelliteFree> s;
};

// Maps the Python name to the library's constant by exact, case-sensitive comparison, so "WGS72"
// raises ValueError. There is no default: an empty string is refused as well.
int gravity_of(const std::string &g) {
    if (g == "wgs72") return TELVA_SGP4_WGS72;
    if (g == "wgs72old") return TELVA_SGP4_WGS72OLD;
    if (g == "wgs84") return TELVA_SGP4_WGS84;
    throw py::value_error("gravity must be 'wgs72', 'wgs72old' or 'wgs84', not '" + g + "'");
}

// Same exact matching as gravity_of, for the one-letter mode. The result goes to
// telva_satellite_new through make and is fixed for the life of that satellite.
int mode_of(const std::string &m) {
    if (m == "i") return TELVA_SGP4_IMPROVED;
    if (m == "a") return TELVA_SGP4_AFSPC;
    throw py::value_error("mode must be 'i' (improved) or 'a' (AFSPC-compatible), not '" + m + "'");
}

// Raises a C++ exception that pybind11 turns into ValueError. The callers resolve the name before
// they start the computation, so a misspelt ellipsoid costs no work.
int ellipsoid_of(const std::string &e) {
    if (e == "wgs84") return TELVA_ELLIPSOID_WGS84;
    if (e == "library") return TELVA_ELLIPSOID_LIBRARY;
    throw py::value_error("ellipsoid must be 'wgs84' or 'library', not '" + e + "'");
}

// Single route from an element set to a Python-visible satellite, used for one TLE and for each
// set of a text. A null from the library becomes an exception: MemoryError when status says so,
// ValueError for every other status.
std::shared_ptr<SatelliteHandle> make(const telva_satellite_elements &el, int gravity, int mode) {
    int status = 0;
    telva_satellite *s = telva_satellite_new(&el, gravity, mode, &status);
    if (!s) {
        if (status == TELVA_SATELLITE_NO_MEMORY) throw std::bad_alloc();
        throw py::value_error("not a usable element set (an element is not finite, or the mean motion is not positive)");
    }
    auto h = std::make_shared<SatelliteHandle>();
    h->s.reset(s);
    return h;
}

// Copies the element record into a new dict. The keys are what the Python side looks up, so
// renaming one changes the module's interface.
py::dict set_dict(const telva_satellite_elements &s) {
    py::dict d;
    d["name"] = py::str(std::string(s.name));
    d["catalog_number"] = s.catalog_number;
    // The count-and-character constructor makes a one-character string from the single char: 'U'
    // becomes "U".
    d["classification"] = std::string(1, s.classification);
    d["designator"] = std::string(s.designator);
    // The date and its fraction stay two numbers on purpose. A double near 2.46 million steps by
    // about 4.7e-10, which for a Julian date in days is some 40 microseconds, so adding them here
    // would lose the finer part.
    d["epoch_jd"] = s.epoch_jd;
    d["epoch_fraction"] = s.epoch_fraction;
    d["epoch_year"] = s.epoch_year;
    d["epoch_day"] = s.epoch_day;
    d["ndot"] = s.ndot;
    d["nddot"] = s.nddot;
    d["bstar"] = s.bstar;
    d["element_number"] = s.element_number;
    d["inclination"] = s.inclination;
    d["node"] = s.node;
    d["eccentricity"] = s.eccentricity;
    d["argument_of_perigee"] = s.argument_of_perigee;
    d["mean_anomaly"] = s.mean_anomaly;
    d["mean_motion"] = s.mean_motion;
    d["revolution"] = s.revolution;
    return d;
}

// Sunlit is the fallback: any code other than umbra or penumbra gives "sunlit". The results are
// string literals, so the caller has nothing to free.
const char *light_name(int l) {
    return l == TELVA_LIGHT_UMBRA ? "umbra" : l == TELVA_LIGHT_PENUMBRA ? "penumbra" : "sunlit";
}

// One layout for the rise, the culmination and the set of a pass, so that satellite_passes returns
// three dicts with the same keys.
py::dict point_dict(const telva_pass_point &p) {
    py::dict d;
    // The instant goes out as a (high, low) pair, as the search functions also take it. Summing
    // the pair would round off the low part.
    d["utc"] = py::make_tuple(p.utc_high, p.utc_low);
    d["altitude"] = p.altitude;
    d["azimuth"] = p.azimuth;
    d["range"] = p.range;
    d["light"] = light_name(p.light);
    d["sun_altitude"] = p.sun_altitude;
    d["magnitude"] = p.magnitude;
    return d;
}

} // namespace

void bind_satellite(py::module_ &m) {
    // The shared_ptr holder has to match what make returns, so that Python references and C++
    // calls share one count. No constructor is bound: Python gets handles from satellite_from_tle
    // and satellites_read.
    py::class_<SatelliteHandle, std::shared_ptr<SatelliteHandle>>(m, "SatelliteHandle")
        .def_property_readonly("elements",
                               [](const SatelliteHandle &h) {
                                   // The elements are copied into a local record and then into a
                                   // fresh dict on each access, so a change made to the dict in
                                   // Python does not reach the satellite.
                                   telva_satellite_elements el{};
                                   telva_satellite_elements_of(h.s.get(), &el);
                                   return set_dict(el);
                               })
        .def_property_readonly("status", [](const SatelliteHandle &h) { return telva_satellite_status(h.s.get()); })
        .def_property_readonly("period_minutes",
                               [](const SatelliteHandle &h) { return telva_satellite_period(h.s.get()); })
        .def_property_readonly("deep_space",
                               [](const SatelliteHandle &h) { return telva_satellite_deep_space(h.s.get()) != 0; })
        .def("record", [](const SatelliteHandle &h) {
            // The body record that names this satellite while the handle lives.
            body rec;
            // rec is not initialised, so it may be read only after a zero return; any other return
            // raises MemoryError.
            if (telva_satellite_body_record(h.s.get(), &rec) != 0) throw std::bad_alloc();
            // The tuple has the form body_record accepts. It holds plain values and no reference
            // to the handle, so the Python side must keep the handle itself for as long as it uses
            // the tuple.
            return py::make_tuple(rec.type, rec.number, std::string(rec.name));
        }, "(type, number, name) of the body record that names this satellite while it lives");

    m.def("satellite_from_tle", [](const std::string &l1, const std::string &l2, const std::string &name,
                                   bool check_sum, const std::string &gravity, const std::string &mode) {
        // Both buffers start zeroed. An untouched field therefore has field[0] equal to 0, and the
        // error text below then leaves out its bracketed part.
        telva_satellite_elements el{};
        char field[64] = {0};
        // The TLE is parsed before the gravity and mode names are looked at, so when both are
        // wrong the caller hears about the TLE.
        const int st = telva_tle_parse(l1.c_str(), l2.c_str(), check_sum, &el, field, sizeof field);
        if (st != 0)
            throw py::value_error(std::string("not a usable TLE: ") + telva_tle_status_text(st) +
                                  (field[0] ? std::string(" (") + field + ")" : std::string()));
        // The name comes from the caller and is written after the parse, replacing whatever
        // el.name held. snprintf cuts a name that is too long for the array and still ends it with
        // a null character.
        std::snprintf(el.name, sizeof el.name, "%s", name.c_str());
        return make(el, gravity_of(gravity), mode_of(mode));
    });
    // Every element set of a text: the satellites and the (line, reason) of each set left out.
    m.def("satellites_read", [](const py::bytes &text, bool check_sum, const std::string &gravity,
                                const std::string &mode) {
        // The bytes are copied into a C++ string while the interpreter lock is held, so the parser
        // can run without the lock and without touching a Python object.
        const std::string t = text;
        // The names are resolved once and ahead of the parse, so a wrong one raises before a long
        // text is read.
        const int g = gravity_of(gravity), md = mode_of(mode);
        std::unique_ptr<telva_satellite_file, FileFree> f;
        {
            // The parse runs without the interpreter lock, and the inner block ends the release
            // before the lists are made. f is declared outside that block because the loops below
            // still read from it.
            py::gil_scoped_release unlocked;
            f.reset(telva_satellite_read_text(t.data(), t.size(), check_sum));
        }
        if (!f) throw std::bad_alloc();
        // Sets that were read and sets left out go into separate lists, so faulty sets in the text
        // do not stop the others from being returned.
        py::list sats, bad;
        for (size_t i = 0; i < telva_satellite_file_count(f.get()); ++i) {
            telva_satellite_elements el{};
            telva_satellite_file_elements(f.get(), i, &el);
            sats.append(make(el, g, md));
        }
        for (size_t i = 0; i < telva_satellite_file_bad_count(f.get()); ++i) {
            long line = 0;
            const char *why = telva_satellite_file_bad(f.get(), i, &line);
            // The reason is copied into a Python string here, since the file object behind the
            // loop is freed when the function returns.
            bad.append(py::make_tuple(line, py::str(std::string(why))));
        }
        return py::make_tuple(sats, bad);
    });
    m.def("satellite_states",
          [](const std::vector<std::shared_ptr<SatelliteHandle>> &handles, const Doubles &utc_high,
             const Doubles &utc_low, const Doubles &ut1_high, const Doubles &ut1_low, double xp, double yp,
             bool earth_fixed, int threads) {
              // size() counts the elements whatever the array's shape, and Doubles is
              // C-contiguous, so plain indexing up to m is valid once the other three columns are
              // shown to be of equal length.
              const size_t m = static_cast<size_t>(utc_high.size());
              if (static_cast<size_t>(utc_low.size()) != m || static_cast<size_t>(ut1_high.size()) != m ||
                  static_cast<size_t>(ut1_low.size()) != m)
                  throw py::value_error("the instants' columns differ in length");
              if (threads < 0) throw py::value_error("threads must be 0 or more");
              std::vector<telva_satellite *> sats;
              // These are borrowed pointers. The shared_ptrs in handles keep the satellites alive
              // during the unlocked call, even if another Python thread drops its last reference
              // meanwhile.
              for (const auto &h : handles) sats.push_back(h->s.get());
              // The four columns are gathered into one record per instant. The pole values xp and
              // yp are single numbers, repeated in every record.
              std::vector<telva_satellite_instant> when(m);
              for (size_t j = 0; j < m; ++j)
                  when[j] = {utc_high.data()[j], utc_low.data()[j], ut1_high.data()[j], ut1_low.data()[j], xp, yp};
              // One row per pair of satellite and instant: 3 satellites at 10 instants give 30
              // rows in r and v and 30 entries in st. If either count is zero the arrays are
              // empty.
              const py::ssize_t n = static_cast<py::ssize_t>(sats.size() * m);
              py::array_t<double> r({n, py::ssize_t(3)}), v({n, py::ssize_t(3)});
              py::array_t<int> st(n);
              // The raw pointers are taken while the lock is held; the unlocked block then works
              // on plain memory alone.
              double *rp = r.mutable_data(), *vp = v.mutable_data();
              int *sp = st.mutable_data();
              long rc;
              {
                  py::gil_scoped_release unlocked;
                  rc = telva_satellite_states(sats.size(), sats.data(), m, when.data(), earth_fixed, threads, rp, vp, sp);
              }
              // Errors of the whole call are raised here, memory first because it needs a
              // different exception. Otherwise the arrays are returned along with st, which the
              // caller has to consult for the single rows.
              if (rc == TELVA_SATELLITE_NO_MEMORY) throw std::bad_alloc();
              if (rc < 0) throw py::value_error(telva_sgp4_status_text(static_cast<int>(rc)));
              return py::make_tuple(r, v, st);
          });
    // One satellite's right ascension, declination and distance at m instants, on a clone of
    // the context in the model profile asked (its ephemeris is not read).
    m.def("satellite_radec",
          [](const std::shared_ptr<SatelliteHandle> &sat, const Context &context, int model, py::object site,
             const std::string &ellipsoid, const Doubles &utc_high, const Doubles &utc_low, const Doubles &ut1_high,
             const Doubles &ut1_low, const Doubles &tt_high, const Doubles &tt_low, double xp, double yp,
             bool of_date, int threads) {
              const size_t m = static_cast<size_t>(utc_high.size());
              // The list holds pointers so that the five arrays are checked without making new
              // references to them. utc_high sets the length the others must match.
              for (const Doubles *c : {&utc_low, &ut1_high, &ut1_low, &tt_high, &tt_low})
                  if (static_cast<size_t>(c->size()) != m) throw py::value_error("the instants' columns differ in length");
              if (threads < 0) throw py::value_error("threads must be 0 or more");
              const int e = ellipsoid_of(ellipsoid);
              // Value-initialised, so the fields of site_info that the three-number site does not
              // set are zero.
              site_info where{};
              // With None for the site the library receives a null pointer, not a zeroed record,
              // which would mean a real place at latitude and longitude 0.
              const bool has_site = !site.is_none();
              if (has_site) {
                  // The cast touches Python objects, so it has to come before the lock is
                  // released. It throws if the site is not three numbers.
                  const auto t = site.cast<std::tuple<double, double, double>>();
                  where.latitude = std::get<0>(t);
                  where.longitude = std::get<1>(t);
                  where.height = std::get<2>(t);
              }
              std::vector<telva_satellite_sky_instant> when(m);
              for (size_t j = 0; j < m; ++j)
                  when[j] = {utc_high.data()[j], utc_low.data()[j], ut1_high.data()[j], ut1_low.data()[j],
                             tt_high.data()[j],  tt_low.data()[j],  xp, yp};
              const py::ssize_t n = static_cast<py::ssize_t>(m);
              py::array_t<double> ra(n), dec(n), dist(n);
              py::array_t<int> st(n);
              // xp_ points at the distance output; the underscore keeps it apart from xp, the pole
              // argument that goes into each instant.
              double *rp = ra.mutable_data(), *dp = dec.mutable_data(), *xp_ = dist.mutable_data();
              int *sp = st.mutable_data();
              long rc;
              {
                  py::gil_scoped_release unlocked;
                  // The model is set on a private clone, so the caller's Context keeps its own
                  // model and other threads may use it at the same time. A failed clone or a
                  // failed model setting leaves own null, which becomes the no-memory code and is
                  // raised once the lock is back.
                  ContextPtr own = context.clone();
                  if (own && telva_context_set_model(own.get(), model) != 0) own.reset();
                  if (!own) {
                      rc = TELVA_SATELLITE_NO_MEMORY;
                  } else {
                      rc = telva_satellite_radec(own.get(), sat->s.get(), has_site ? &where : nullptr, e, m, when.data(),
                                                 of_date ? TELVA_SKY_OF_DATE : TELVA_SKY_CELESTIAL, threads, rp, dp, xp_,
                                                 sp);
                  }
              }
              if (rc == TELVA_SATELLITE_NO_MEMORY) throw std::bad_alloc();
              if (rc < 0) throw py::value_error(telva_sgp4_status_text(static_cast<int>(rc)));
              return py::make_tuple(ra, dec, dist, st);
          });
    // The crossings of a field: per crossing (index, entry (high, low), exit (high, low),
    // entry_at_start, exit_at_end, closest, track as an (n, 5) array of utc high, utc low,
    // ra, dec, separation).
    m.def("satellites_in_field",
          [](const std::vector<std::shared_ptr<SatelliteHandle>> &handles, const Context &context, int model,
             py::object site, const std::string &ellipsoid, double t0_high, double t0_low, double t1_high,
             double t1_low, double ra, double dec, double radius, double ut1_utc, double tt_utc, double xp, double yp,
             double tolerance, double track_step, int threads) {
              // Options start zeroed and are then set by name, so the order of the fields in the
              // struct does not matter here, unlike in the positional initialiser of
              // satellite_passes.
              telva_field_options o{};
              o.ra = ra;
              o.dec = dec;
              o.radius = radius;
              o.ut1_minus_utc = ut1_utc;
              o.tt_minus_utc = tt_utc;
              o.xp = xp;
              o.yp = yp;
              o.ellipsoid = ellipsoid_of(ellipsoid);
              o.tolerance_s = tolerance;
              o.track_step_s = track_step;
              site_info where{};
              const bool has_site = !site.is_none();
              if (has_site) {
                  const auto t = site.cast<std::tuple<double, double, double>>();
                  where.latitude = std::get<0>(t);
                  where.longitude = std::get<1>(t);
                  where.height = std::get<2>(t);
              }
              std::vector<telva_satellite *> sats;
              // The pointers keep the order of handles, so position k here is position k of the
              // caller's list.
              for (const auto &h : handles) sats.push_back(h->s.get());
              // A null found is what marks failure, and status is looked at only then. A result
              // with a count of zero is not an error and gives an empty list.
              telva_field_crossings *found = nullptr;
              int status = 0;
              {
                  py::gil_scoped_release unlocked;
                  ContextPtr own = context.clone();
                  if (own && telva_context_set_model(own.get(), model) != 0) own.reset();
                  if (!own) {
                      status = TELVA_SATELLITE_NO_MEMORY;
                  } else {
                      found = telva_satellites_in_field(own.get(), sats.size(), sats.data(), has_site ? &where : nullptr,
                                                        t0_high, t0_low, t1_high, t1_low, &o, threads, &status);
                  }
              }
              if (!found) {
                  if (status == TELVA_SATELLITE_NO_MEMORY) throw std::bad_alloc();
                  throw py::value_error("a window, field, tolerance, step or site out of its range (the window must "
                                        "not run backward nor beyond a year; the radius in (0, 180] degrees)");
              }
              // Ownership is taken before any Python object is created, so an exception while the
              // list is built still frees the crossings. found remains usable as a plain pointer
              // below.
              std::unique_ptr<telva_field_crossings, void (*)(telva_field_crossings *)> own_found(
                  found, telva_field_crossings_free);
              py::list out;
              for (size_t i = 0; i < telva_field_crossings_count(found); ++i) {
                  telva_field_crossing c{};
                  telva_field_crossings_get(found, i, &c);
                  // The library writes straight into the numpy buffer. This needs
                  // telva_field_point to be five doubles without padding, in the order of the
                  // columns: a track of 4 points fills 20 doubles. A new field in that struct
                  // would require a change of the 5 here.
                  py::array_t<double> track({static_cast<py::ssize_t>(c.track_count), py::ssize_t(5)});
                  telva_field_crossings_track(found, i, reinterpret_cast<telva_field_point *>(track.mutable_data()),
                                              c.track_count);
                  out.append(py::make_tuple(c.satellite, py::make_tuple(c.entry_utc_high, c.entry_utc_low),
                                            py::make_tuple(c.exit_utc_high, c.exit_utc_low), c.entry_at_start != 0,
                                            c.exit_at_end != 0, c.closest, track));
              }
              return out;
          });
    // Works row by row with the interpreter lock held throughout. itrs_r and itrs_v must describe
    // the same rows, since one index steps through both.
    m.def("satellite_look", [](const Doubles &itrs_r, const Doubles &itrs_v, double latitude, double longitude,
                               double height_m, const std::string &ellipsoid) {
        const int e = ellipsoid_of(ellipsoid);
        // The row count comes from the number of elements, not the shape: a (4, 3) array and a
        // flat one of 12 numbers both give 4 rows.
        const py::ssize_t n = itrs_r.size() / 3;
        py::array_t<double> out({n, py::ssize_t(4)});
        double *o = out.mutable_data();
        for (py::ssize_t k = 0; k < n; ++k)
            telva_satellite_look(latitude, longitude, height_m, e, itrs_r.data() + 3 * k, itrs_v.data() + 3 * k, o + 4 * k);
        return out;
    });
    // Same row handling as satellite_look, but with three numbers in and three out, so input and
    // output advance by the same step.
    m.def("satellite_subpoint", [](const Doubles &itrs_r, const std::string &ellipsoid) {
        const int e = ellipsoid_of(ellipsoid);
        const py::ssize_t n = itrs_r.size() / 3;
        py::array_t<double> out({n, py::ssize_t(3)});
        double *o = out.mutable_data();
        for (py::ssize_t k = 0; k < n; ++k) telva_satellite_subpoint(itrs_r.data() + 3 * k, e, o + 3 * k);
        return out;
    });
    m.def("satellite_passes",
          [](const std::shared_ptr<SatelliteHandle> &sat, const Context &context, double latitude, double longitude,
             double height_m, const std::string &ellipsoid, double t0_high, double t0_low, double t1_high,
             double t1_low, double ut1_minus_utc, double tt_minus_utc, double xp, double yp, double min_altitude,
             double standard_magnitude, double tolerance_s) {
              site_info site{latitude, longitude, height_m, 10.0, 1010.0};
              // Filled by position, so the order must follow the declaration of
              // telva_pass_options. ellipsoid_of may raise here, before the context is cloned.
              telva_pass_options opt{ut1_minus_utc, tt_minus_utc, xp, yp, min_altitude, standard_magnitude,
                                     tolerance_s, ellipsoid_of(ellipsoid)};
              // The clone stays for the whole function because the shadow search further down
              // needs it again. No model is set on it, in contrast to satellite_radec.
              ContextPtr ctx = context.clone();
              // 64 is only a first guess at the room needed; the loop below enlarges it when the
              // search reports more.
              std::vector<telva_satellite_pass> passes(64);
              long n = 0;
              int status = 0;
              {
                  py::gil_scoped_release unlocked;
                  for (;;) {
                      n = telva_satellite_passes(ctx.get(), sat->s.get(), &site, t0_high, t0_low, t1_high, t1_low,
                                                 &opt, passes.data(), passes.size(), &status);
                      // The return value is the number of passes found, which may exceed the room
                      // given. With 70 passes the first call returns 70, the vector grows to 70
                      // and the search runs again. The cast to long matters: compared unsigned, a
                      // negative error code would look huge and cause a resize.
                      if (n <= static_cast<long>(passes.size())) break;
                      passes.resize(static_cast<size_t>(n));
                  }
              }
              if (n == TELVA_SATELLITE_NO_MEMORY) throw std::bad_alloc();
              if (n < 0) throw py::value_error(std::string("passes: ") + telva_sgp4_status_text(static_cast<int>(n)));
              py::list out;
              for (long k = 0; k < n; ++k) {
                  // The reference stays valid because passes is not resized after the search loop;
                  // entries from n onward are unused room.
                  const telva_satellite_pass &p = passes[static_cast<size_t>(k)];
                  py::dict d;
                  d["rise"] = point_dict(p.rise);
                  d["culmination"] = point_dict(p.culmination);
                  d["set"] = point_dict(p.set);
                  d["rise_at_start"] = p.rise_at_start != 0;
                  d["set_at_end"] = p.set_at_end != 0;
                  // Copies the edges stored in the record, never beyond its fixed array, even when
                  // n_shadow reports a larger total.
                  std::vector<telva_shadow_edge> edges(p.shadow, p.shadow + std::min(p.n_shadow, TELVA_PASS_MAX_SHADOW));
                  if (p.n_shadow > TELVA_PASS_MAX_SHADOW) {
                      // More edges than the record holds (a long pass): all of them over the pass.
                      edges.resize(static_cast<size_t>(p.n_shadow) + 4);
                      int st = 0;
                      long got;
                      {
                          py::gil_scoped_release unlocked;
                          // Searches again between this pass's rise and set, with the same
                          // options, into a buffer sized from n_shadow with four entries to spare.
                          got = telva_satellite_shadow_edges(ctx.get(), sat->s.get(), p.rise.utc_high, p.rise.utc_low,
                                                             p.set.utc_high, p.set.utc_low, &opt, edges.data(),
                                                             edges.size(), &st);
                      }
                      // Trims the buffer to what was written. A negative return gives an empty
                      // shadow list and the pass is still reported; a count above the buffer's
                      // length is held to that length.
                      edges.resize(got < 0 ? 0 : std::min(static_cast<size_t>(got), edges.size()));
                  }
                  py::list sh;
                  for (const auto &e : edges)
                      sh.append(py::make_tuple(py::make_tuple(e.utc_high, e.utc_low), light_name(e.from),
                                               light_name(e.to)));
                  d["shadow"] = sh;
                  out.append(d);
              }
              // status goes back beside the list and raises nothing here, so the Python caller has
              // to look at it.
              return py::make_tuple(out, status);
          });
}

} // namespace telva::python
