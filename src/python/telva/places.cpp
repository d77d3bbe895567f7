// star_places, body_places and horizon of telva._telva: the batch functions of telva_r.h on
// numpy arrays.  The package's __init__.py checks, converts and broadcasts the arguments;
// every array reaching these functions is float64 with n elements, or one element that is
// repeated (a column of stride 0), so the inputs are read where they lie and the outputs are
// the only arrays of n elements made.
//
// The batch runs without statuses: a failed element's outputs are all zero, so only elements
// whose outputs are all zero can have failed, and those few are computed again with
// statuses (an element's result does not depend on the batch it is in).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "python/telva/bindings.hpp"
#include "python/telva/context.hpp"

namespace py = pybind11;

namespace telva::python {
namespace {

using Doubles = py::array_t<double, py::array::c_style>;

// An input column: the array (kept referenced) and its telva_column view.
struct Input {
    py::array array;
    telva_column column{nullptr, 0};
};

Input input(const py::handle &value, std::size_t n, const char *name) {
    Input in;
    in.array = py::reinterpret_borrow<py::array>(value);
    if (!py::isinstance<py::array>(value) || !in.array.dtype().is(py::dtype::of<double>())) {
        throw py::type_error(std::string(name) + ": a float64 array is needed");
    }
    const auto *data = static_cast<const double *>(in.array.data());
    if (in.array.size() == 1) {
        in.column = {data, 0};
    } else if (in.array.ndim() == 1 && static_cast<std::size_t>(in.array.shape(0)) == n &&
               in.array.strides(0) % static_cast<py::ssize_t>(sizeof(double)) == 0) {
        in.column = {data, in.array.strides(0) / static_cast<py::ssize_t>(sizeof(double))};
    } else {
        throw py::value_error(std::string(name) + ": one element or a 1-d array of " +
                              std::to_string(n) + " float64 values is needed");
    }
    return in;
}

site_info site_of(const py::object &site) {
    const auto t = site.cast<std::vector<double>>();
    if (t.size() != 5) throw py::value_error("site: (lat, lon, height, temperature, pressure)");
    return site_info{t[0], t[1], t[2], t[3], t[4]};
}

double at(const telva_column &c, std::size_t i) {
    return c.data ? c.data[static_cast<std::ptrdiff_t>(i) * c.stride] : 0.0;
}

// The gathered values of one column at the elements idx, as a column of its own.
struct Gathered {
    std::vector<double> values;
    telva_column column() const { return {values.data(), 1}; }
};
Gathered gather(const telva_column &c, const std::vector<std::size_t> &idx) {
    Gathered g;
    g.values.reserve(idx.size());
    for (std::size_t i : idx) g.values.push_back(at(c, i));
    return g;
}

// The elements whose outputs are all exactly zero: the only ones that may have failed.
std::vector<std::size_t> zero_outputs(std::size_t n, const double *a, const double *b,
                                      const double *c = nullptr) {
    std::vector<std::size_t> idx;
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == 0.0 && b[i] == 0.0 && (c == nullptr || c[i] == 0.0)) idx.push_back(i);
    }
    return idx;
}

// The failed elements (index, status) among the candidates, from their statuses.
py::tuple failures(const std::vector<std::size_t> &idx, const std::vector<short> &status) {
    std::vector<std::int64_t> where;
    std::vector<std::int16_t> what;
    for (std::size_t k = 0; k < idx.size(); ++k) {
        if (status[k] != 0) {
            where.push_back(static_cast<std::int64_t>(idx[k]));
            what.push_back(status[k]);
        }
    }
    return py::make_tuple(py::array_t<std::int64_t>(where.size(), where.data()),
                          py::array_t<std::int16_t>(what.size(), what.data()));
}

void check(long rc) {
    switch (rc) {
        case TELVA_BATCH_BAD_ARGUMENT: throw py::value_error("a missing array");
        case TELVA_BATCH_BAD_KIND: throw py::value_error("kind: not a kind of place");
        case TELVA_BATCH_NO_SITE: throw py::value_error("this kind of place needs a site");
        case TELVA_BATCH_BAD_THREADS: throw py::value_error("threads: must be 0 or more");
        case TELVA_BATCH_NO_MEMORY: throw std::bad_alloc();
        default: break;
    }
}

py::tuple star_places(const Context &context, int kind, std::size_t n, py::handle tt,
                      py::handle deltat, py::object site, py::handle ra, py::handle dec,
                      py::handle pm_ra, py::handle pm_dec, py::handle parallax, py::handle rv,
                      int threads) {
    const Input t = input(tt, n, "tt"), dt = input(deltat, n, "deltat"), r = input(ra, n, "ra"),
                d = input(dec, n, "dec"), pr = input(pm_ra, n, "pm_ra"),
                pd = input(pm_dec, n, "pm_dec"), px = input(parallax, n, "parallax"),
                v = input(rv, n, "rv");
    site_info where{};
    const bool has_site = !site.is_none();
    if (has_site) where = site_of(site);
    Doubles ra_out(n), dec_out(n);
    double *ro = ra_out.mutable_data(), *dout = dec_out.mutable_data();
    py::tuple failed_elements;
    {
        py::gil_scoped_release unlocked;
        ContextPtr own = context.clone();
        const telva_star_columns cols{r.column, d.column, pr.column, pd.column, px.column, v.column};
        const long rc = telva_star_places_columns(own.get(), kind, t.column, nullptr, dt.column,
                                                  has_site ? &where : nullptr, n, &cols, ro, dout,
                                                  nullptr, threads);
        std::vector<std::size_t> idx;
        std::vector<short> status;
        if (rc > 0) {
            idx = zero_outputs(n, ro, dout);
            const Gathered gt = gather(t.column, idx), gdt = gather(dt.column, idx),
                           gr = gather(r.column, idx), gd = gather(d.column, idx),
                           gpr = gather(pr.column, idx), gpd = gather(pd.column, idx),
                           gpx = gather(px.column, idx), gv = gather(v.column, idx);
            const telva_star_columns sub{gr.column(), gd.column(), gpr.column(),
                                         gpd.column(), gpx.column(), gv.column()};
            std::vector<double> sra(idx.size()), sdec(idx.size());
            status.resize(idx.size());
            telva_star_places_columns(own.get(), kind, gt.column(), nullptr, gdt.column(),
                                      has_site ? &where : nullptr, idx.size(), &sub, sra.data(),
                                      sdec.data(), status.data(), threads);
        }
        py::gil_scoped_acquire locked;
        check(rc);
        failed_elements = failures(idx, status);
    }
    return py::make_tuple(ra_out, dec_out, failed_elements[0], failed_elements[1]);
}

py::tuple body_places(const Context &context, int kind, int number, std::size_t n, py::handle tt,
                      py::handle deltat, py::object site, int threads) {
    const Input t = input(tt, n, "tt"), dt = input(deltat, n, "deltat");
    site_info where{};
    const bool has_site = !site.is_none();
    if (has_site) where = site_of(site);
    body object;
    if (number < 1 || number > 11 || set_body(0, static_cast<short>(number), "body", &object) != 0)
        throw py::value_error("body: the library's body numbers are 1 to 11");
    Doubles ra_out(n), dec_out(n), dis_out(n);
    double *ro = ra_out.mutable_data(), *dout = dec_out.mutable_data(),
           *so = dis_out.mutable_data();
    py::tuple failed_elements;
    {
        py::gil_scoped_release unlocked;
        ContextPtr own = context.clone();
        const long rc = telva_body_places(own.get(), kind, &object, nullptr, n, t.column,
                                          dt.column, has_site ? &where : nullptr, ro, dout, so,
                                          nullptr, threads);
        std::vector<std::size_t> idx;
        std::vector<short> status;
        if (rc > 0) {
            idx = zero_outputs(n, ro, dout, so);
            const Gathered gt = gather(t.column, idx), gdt = gather(dt.column, idx);
            std::vector<double> sra(idx.size()), sdec(idx.size()), sdis(idx.size());
            status.resize(idx.size());
            telva_body_places(own.get(), kind, &object, nullptr, idx.size(), gt.column(),
                              gdt.column(), has_site ? &where : nullptr, sra.data(), sdec.data(),
                              sdis.data(), status.data(), threads);
        }
        py::gil_scoped_acquire locked;
        check(rc);
        failed_elements = failures(idx, status);
    }
    return py::make_tuple(ra_out, dec_out, dis_out, failed_elements[0], failed_elements[1]);
}

py::tuple horizon(const Context &context, std::size_t n, py::handle tt, py::handle deltat,
                  py::object site, py::handle ra, py::handle dec, int ref_option, double xp,
                  double yp, int threads) {
    const Input t = input(tt, n, "tt"), dt = input(deltat, n, "deltat"), r = input(ra, n, "ra"),
                d = input(dec, n, "dec");
    const site_info where = site_of(site);
    Doubles zd(n), az(n), rar(n), decr(n);
    double *z = zd.mutable_data(), *a = az.mutable_data(), *rr = rar.mutable_data(),
           *dr = decr.mutable_data();
    long rc;
    {
        py::gil_scoped_release unlocked;
        ContextPtr own = context.clone();
        rc = telva_horizon(own.get(), n, t.column, dt.column, xp, yp, &where, r.column, d.column,
                           static_cast<short>(ref_option), z, a, rr, dr, threads);
    }
    check(rc);
    return py::make_tuple(zd, az, rar, decr);
}

}  // namespace

void bind_places(py::module_ &m) {
    m.attr("ASTROMETRIC") = TELVA_PLACE_ASTROMETRIC;
    m.attr("VIRTUAL") = TELVA_PLACE_VIRTUAL;
    m.attr("APPARENT") = TELVA_PLACE_APPARENT;
    m.attr("TOPOCENTRIC") = TELVA_PLACE_TOPOCENTRIC;
    m.attr("LOCAL") = TELVA_PLACE_LOCAL;
    m.def("star_places", &star_places, py::arg("context"), py::arg("kind"), py::arg("n"),
          py::arg("tt"), py::arg("deltat"), py::arg("site"), py::arg("ra"), py::arg("dec"),
          py::arg("pm_ra"), py::arg("pm_dec"), py::arg("parallax"), py::arg("rv"),
          py::arg("threads"),
          "(ra, dec, failed_index, failed_status) of n stars; see telva.star_places.");
    m.def("body_places", &body_places, py::arg("context"), py::arg("kind"), py::arg("body"),
          py::arg("n"), py::arg("tt"), py::arg("deltat"), py::arg("site"), py::arg("threads"),
          "(ra, dec, distance, failed_index, failed_status) of a body at n dates; see "
          "telva.body_places.");
    m.def("horizon", &horizon, py::arg("context"), py::arg("n"), py::arg("tt"), py::arg("deltat"),
          py::arg("site"), py::arg("ra"), py::arg("dec"), py::arg("ref_option"), py::arg("xp"),
          py::arg("yp"), py::arg("threads"),
          "(zd, az, ra_refracted, dec_refracted) of n places; see telva.horizon.");
}

}  // namespace telva::python
