// Decimal numbers read the same in every locale: see c_number.hpp.
#include "common/c_number.hpp"

#include <locale.h>
#include <stdlib.h>

namespace telva {

double strtod_c(const char *text, char **end) noexcept {
    // Made once and kept for the life of the process (a locale object is never changed).
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (c_locale == static_cast<locale_t>(0)) return ::strtod(text, end);
    return ::strtod_l(text, end, c_locale);
}

}  // namespace telva
