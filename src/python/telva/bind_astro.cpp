// Time scales, catalog epochs, the Earth's tilt and constellations for telva._telva: thin bindings of telva.h
// and telva_r.h on numpy arrays, for the Time, Catalog and sky helpers of the package.
#include <pybind11/numpy.h>

#include "bindings.hpp"
#include "telva.h"
#include "telva_sky.h"

namespace py = pybind11;

namespace telva::python {

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// One input array's length, checked against the first's.
py::ssize_t same_length(py::ssize_t n, const Doubles &a, const char *name) {
    // Compares total element counts, not shapes, so a 2 by 3 array matches a flat one of six. The
    // ValueError names the argument at fault, and returning n lets a caller check and initialise
    // in one expression.
    if (a.size() != n) throw py::value_error(std::string(name) + ": arrays of different lengths");
    return n;
}

}  // namespace

// Registers array functions that share one pattern: inputs arrive as contiguous doubles, converted
// by pybind11 if need be, outputs are allocated and raw pointers taken under the interpreter lock,
// and the loop then runs on those pointers without it. Outputs are flat arrays whatever the shape
// of the input.
void bind_astro(py::module_ &m) {
    m.def(
        "tdb_minus_tt",
        [](const Doubles &tt) {
            const auto n = static_cast<py::ssize_t>(tt.size());
            Doubles out(n);
            const double *a = tt.data();
            double *o = out.mutable_data();
            {
                py::gil_scoped_release unlocked;
                for (py::ssize_t i = 0; i < n; ++i) {
                    // tdb2tdt gives both a converted date and the difference in seconds; only the
                    // difference is returned, so the date goes into a variable that is never read.
                    double unused, secdiff;
                    tdb2tdt(a[i], &unused, &secdiff);
                    o[i] = secdiff;
                }
            }
            return out;
        },
        "TDB - TT in seconds at TT Julian dates (tdb2tdt's two periodic terms).");

    m.def(
        "transform_epoch",
        [](const Doubles &ra, const Doubles &dec, const Doubles &pm_ra, const Doubles &pm_dec,
           const Doubles &parallax, const Doubles &rv, double date_in, double date_out) {
            // ra sets the length; the other five arrays must match it, since the loop below
            // indexes all six with the same i.
            const auto n = static_cast<py::ssize_t>(ra.size());
            same_length(n, dec, "dec");
            same_length(n, pm_ra, "pm_ra");
            same_length(n, pm_dec, "pm_dec");
            same_length(n, parallax, "parallax");
            same_length(n, rv, "rv");
            Doubles o[6] = {Doubles(n), Doubles(n), Doubles(n), Doubles(n), Doubles(n), Doubles(n)};
            // The order ra, dec, pm_ra, pm_dec, parallax, rv is the same in the arguments, in this
            // array and in the result, so the output can be passed straight back in with the two
            // dates exchanged.
            const double *in[6] = {ra.data(), dec.data(), pm_ra.data(), pm_dec.data(),
                                   parallax.data(), rv.data()};
            double *out[6];
            for (int k = 0; k < 6; ++k) out[k] = o[k].mutable_data();
            {
                py::gil_scoped_release unlocked;
                for (py::ssize_t i = 0; i < n; ++i) {
                    // Both entries are locals of one pass, so no star's data reaches the next. The
                    // name, catalog and number given to make_cat_entry are fillers: only the six
                    // numeric fields are copied out.
                    cat_entry from, to;
                    make_cat_entry("", "", 0, in[0][i], in[1][i], in[2][i], in[3][i], in[4][i],
                                   in[5][i], &from);
                    transform_cat(1, date_in, &from, date_out, "", &to);
                    out[0][i] = to.ra;
                    out[1][i] = to.dec;
                    out[2][i] = to.promora;
                    out[3][i] = to.promodec;
                    out[4][i] = to.parallax;
                    out[5][i] = to.radialvelocity;
                }
            }
            return py::make_tuple(o[0], o[1], o[2], o[3], o[4], o[5]);
        },
        "Catalog entries (cat_entry units) carried along their space motion between two epochs "
        "(transform_cat option 1).");

    m.def(
        "earth_tilt",
        [](py::handle context, const Doubles &tdb) {
            // The context pointer is taken from the Python object before the lock is released, as
            // reading that object needs the lock.
            telva_context *ctx = context_of(context);
            const auto n = static_cast<py::ssize_t>(tdb.size());
            Doubles o[5] = {Doubles(n), Doubles(n), Doubles(n), Doubles(n), Doubles(n)};
            double *out[5];
            // The order of these five pointers is the order of earthtilt_r's outputs and of the
            // returned tuple; changing one without the others would swap quantities silently.
            for (int k = 0; k < 5; ++k) out[k] = o[k].mutable_data();
            const double *a = tdb.data();
            {
                py::gil_scoped_release unlocked;
                for (py::ssize_t i = 0; i < n; ++i)
                    earthtilt_r(ctx, a[i], &out[0][i], &out[1][i], &out[2][i], &out[3][i],
                                &out[4][i]);
            }
            return py::make_tuple(o[0], o[1], o[2], o[3], o[4]);
        },
        "earthtilt on a context: mean and true obliquity (degrees), equation of the equinoxes "
        "(seconds of time), nutation in longitude and obliquity (arcseconds).");

    m.def(
        "constellation",
        [](const Doubles &ra, const Doubles &dec) {
            // The length check runs before out is allocated and before the loop reads dec with
            // ra's indices.
            const auto n = same_length(ra.size(), dec, "dec");
            py::array_t<int> out(n);
            const double *a = ra.data(), *d = dec.data();
            int *o = out.mutable_data();
            {
                py::gil_scoped_release unlocked;
                for (py::ssize_t i = 0; i < n; ++i) o[i] = telva_constellation(a[i], d[i], nullptr);
            }
            return out;
        },
        "telva_constellation: the constellation indices (0 .. 87, -1 for no place) of ICRS "
        "places, ra in hours, dec in degrees.");
    m.def(
        "constellation_abbreviations",
        []() {
            py::list out;
            // Position i holds the abbreviation of index i, so a result of constellation can index
            // this list directly. A caller must test for -1 first, because Python would read it as
            // the last entry.
            for (int i = 0; i < TELVA_CONSTELLATIONS; ++i) out.append(telva_constellation_abbr(i));
            return out;
        },
        "The 88 IAU abbreviations in the order of the constellation indices.");
}

}  // namespace telva::python
