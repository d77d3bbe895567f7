// The one way out for the library's messages (see include/telva_messages.h).
#pragma once

namespace telva {

// Formats as printf does and hands the text to the installed message handler, or writes it
// to the C standard output when none is installed.  Every message of the library goes here.
void message(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace telva
