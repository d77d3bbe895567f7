// The place chains by model: what telva_context_set_model and a new context install
// (context/place_chain.hpp).  The one place that names both implementations; the context,
// below them, asks for a chain through the maker installed here.
#include "context/place_chain.hpp"
#include "modern/iau2006_chain.hpp"
#include "place/iau1976_chain.hpp"
#include "telva_model.h"

namespace telva {

namespace {

std::unique_ptr<PlaceChain> chain_of(int model) {
    switch (model) {
        case TELVA_MODEL_IAU1976: return std::make_unique<place::Iau1976Chain>();
        case TELVA_MODEL_IAU2006: return std::make_unique<modern::Iau2006Chain>();
        default: return nullptr;
    }
}

// Installed before the ordinary static initialisers of any object file run (priority 101),
// so that a context made by one of them has its chain too.
__attribute__((constructor(101))) void install() { install_place_chain_maker(&chain_of); }

} // namespace

} // namespace telva
