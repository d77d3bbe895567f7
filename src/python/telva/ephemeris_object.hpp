// The Context type behind telva.Ephemeris, for the binding files of this folder.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <pybind11/pybind11.h>

#include "telva_r.h"

namespace telva::python {

struct ContextFree {
    void operator()(telva_context *c) const { telva_context_free(c); }
};
using ContextPtr = std::unique_ptr<telva_context, ContextFree>;

class Context {
public:
    explicit Context(const std::string &path);
    Context();  // without an ephemeris

    // A context of its own for one call made with the interpreter lock released: a clone on
    // the same opened file, so that calls from several interpreter threads never share one.
    ContextPtr clone() const;

    telva_context *get() const { return ctx_.get(); }
    const std::string &path() const { return path_; }
    int status() const;
    pybind11::object span() const;

private:
    std::string path_;
    ContextPtr ctx_;
    mutable std::mutex lock_;  // clones are made one at a time
};

// Raises ValueError unless model is one of the library's models (TELVA_MODEL_*), as a context
// takes or refuses it.
void check_model(int model);

}  // namespace telva::python
