// The place chains by model: what telva_context_set_model and a new context install
// (context/place_chain.hpp).  The one place that names both implementations.
#include "context/place_chain.hpp"
#include "modern/iau2006_chain.hpp"
#include "place/iau1976_chain.hpp"
#include "telva_model.h"

namespace telva {

std::unique_ptr<PlaceChain> make_place_chain(int model) {
    switch (model) {
        case TELVA_MODEL_IAU1976: return std::make_unique<place::Iau1976Chain>();
        case TELVA_MODEL_IAU2006: return std::make_unique<modern::Iau2006Chain>();
        default: return nullptr;
    }
}

} // namespace telva
