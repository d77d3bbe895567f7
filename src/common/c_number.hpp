// Decimal numbers read the same in every locale.
//
// strtod follows the process's LC_NUMERIC: once a host program calls setlocale(LC_ALL, "")
// (in Python, locale.setlocale(locale.LC_ALL, "")) under a locale whose decimal separator is
// a comma, "1.5" reads as 1 and stops at the point.  The files this library reads (element
// files, EOP series, ISO times) always write a point, so every reader of a number goes here.
#pragma once

namespace telva {

// strtod in the "C" locale, whatever the process's locale: the same value, the same end.
double strtod_c(const char *text, char **end) noexcept;

}  // namespace telva
