// The minor bodies readeph answers for (through the hook of ephemeris/minor_hook.hpp, which
// the registry installs): a process-wide table of registrations.
#pragma once

#include <memory>

#include "minor/body.hpp"

struct telva_minor_body {
    std::shared_ptr<telva::minor::Body> body;
};

namespace telva::minor {

// The state readeph gives for (mp, name) at jd: 0 and the heliocentric ICRF state, a
// TELVA_MINOR_* status, or TELVA_MINOR_NOT_REGISTERED when nothing is registered for it.
int hook_state(int mp, const char *name, double jd, double *six);

// The registered body a record names, or null.
std::shared_ptr<Body> find(int number, const char *name);

}  // namespace telva::minor
