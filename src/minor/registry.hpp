// The minor bodies readeph answers for (through the hook of ephemeris/minor_hook.hpp, which
// the registry installs): registrations by number and name, and the body records that name
// one body itself (telva_minor_body_record).
#pragma once

#include <memory>

#include "minor/body.hpp"

struct telva_minor_body {
    std::shared_ptr<telva::minor::Body> body;
    unsigned long long record = 0;  // the id of this handle's body record, 0 before one is asked
};

namespace telva::minor {

// The state readeph gives for (mp, name) at jd: 0 and the heliocentric ICRF state, a
// TELVA_MINOR_* status, or TELVA_MINOR_NOT_REGISTERED when nothing answers for it.
int hook_state(int mp, const char *name, double jd, double *six);

// The body a record names (a body record of one body, or a registration), or null.
std::shared_ptr<Body> find(int number, const char *name);

}  // namespace telva::minor
