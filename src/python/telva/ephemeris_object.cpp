// The Context type of telva._telva: an opened ephemeris (a telva_context) owned by a Python
// object, and the module's defaults.
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include <pybind11/stl.h>

#include "bindings.hpp"
#include "ephemeris_object.hpp"
#include "telva_data.h"
#include "telva_model.h"

namespace py = pybind11;

namespace telva::python {

Context::Context(const std::string &path) : path_(path) {
    {
        py::gil_scoped_release unlocked;  // the loader reads the file
        ctx_.reset(telva_context_new(path_.c_str()));
    }
    if (!ctx_) throw std::bad_alloc();
}

Context::Context() : ctx_(telva_context_new_without_ephemeris()) {
    if (!ctx_) throw std::bad_alloc();
}

ContextPtr Context::clone() const {
    std::lock_guard<std::mutex> hold(lock_);
    ContextPtr c(telva_context_clone(ctx_.get()));
    if (!c) throw std::bad_alloc();
    return c;
}

int Context::status() const { return telva_context_ephemeris_status(ctx_.get()); }

py::object Context::span() const {
    double first = 0.0, last = 0.0;
    if (telva_context_span(ctx_.get(), &first, &last) != 0) return py::none();
    return py::make_tuple(first, last);
}

telva_context *context_of(py::handle context) { return py::cast<Context &>(context).get(); }

void bind_context(py::module_ &m) {
    py::class_<Context>(m, "Context",
                        "An ephemeris file opened by the library (use telva.Ephemeris).")
        .def(py::init([](const py::bytes &path) { return new Context(std::string(path)); }),
             py::arg("path"),
             "Opens the ephemeris file at path (file-system bytes); status and span tell "
             "whether it is usable.")
        .def_static("without_ephemeris", [] { return new Context(); },
                    "A context that reads no ephemeris (for horizon coordinates).")
        .def_property_readonly("path", [](const Context &c) { return py::bytes(c.path()); },
                               "The file's path as given (bytes).")
        .def_property_readonly("status", &Context::status,
                               "The loader's status (0: a DE405 file, loaded).")
        .def("span", &Context::span,
             "(first, last) TDB Julian dates the file covers, or None without a usable file.");

    // The candidates of the library's default search (telva.h): JPLEPH in the working
    // directory, then the bundled file in each data folder (telva_data.h: the build tree's,
    // the installed one found from this module's own place, the configured prefix's).
    py::list candidates;
    candidates.append(py::bytes("JPLEPH"));
#ifdef TELVAC_EPHEMERIS_NAME
    char folder[4096];
    for (int i = 0; telva_data_folder(i, folder, sizeof folder) == 0; ++i)
        candidates.append(py::bytes(std::string(folder) + "/" + TELVAC_EPHEMERIS_NAME));
#endif
    m.attr("DEFAULT_EPHEMERIS_CANDIDATES") = py::tuple(candidates);
    m.def("default_threads", &telva_batch_threads,
          "The worker threads that threads=0 stands for: the cores this process may run on "
          "(or OMP_NUM_THREADS when set).");
}

void check_model(int model) {
    ContextPtr probe(telva_context_new_without_ephemeris());
    if (!probe) throw std::bad_alloc();
    if (telva_context_set_model(probe.get(), model) != 0)
        throw py::value_error("model: not a model profile of the library");
}

}  // namespace telva::python
