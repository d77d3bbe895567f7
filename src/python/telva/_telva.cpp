// The extension module telva._telva: the compiled part of the telva package.  The package's
// Python modules turn Python arguments into the arrays these functions take and statuses into
// exceptions; the functions here release the interpreter lock while the library computes.
#include "bindings.hpp"

PYBIND11_MODULE(_telva, m) {
    m.doc() = "Compiled part of the telva package (use the functions of telva itself).";
    telva::python::bind_context(m);
    telva::python::bind_places(m);
    telva::python::bind_civil(m);
    telva::python::bind_astro(m);
    telva::python::bind_minor(m);
    telva::python::bind_satellite(m);
    telva::python::bind_almanac(m);
    telva::python::bind_solar(m);
    telva::python::bind_almanac_searches(m);
}
