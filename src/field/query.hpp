// The query of a field index: the bodies inside each of a list of exposures.
#pragma once

#include <memory>
#include <vector>

#include "field/index.hpp"
#include "telva_minor.h"

namespace telva::field {

// The hits of m exposures (telva_minor_in_field_polygons; polygons may be NULL: every field a
// circle); 0 or TELVA_MINOR_NO_MEMORY.
int in_field(telva_context *ctx, const std::shared_ptr<const Index> &idx, const telva_minor_field_exposure *exposures,
             const telva_minor_field_polygon *polygons, std::size_t m, const site_info *site, double deltat, double mag_limit, int threads,
             std::vector<telva_minor_field_hit> &hits, int *exposure_status);

}  // namespace telva::field
