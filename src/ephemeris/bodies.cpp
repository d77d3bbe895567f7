// Body records, and the dispatch of a body to the ephemeris file or to the minor-planet hook.
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ephemeris/access.hpp"
#include "telva.h"

namespace {

// Lets unique_ptr release malloc memory with free; its default deleter would use delete, which
// does not match.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

constexpr std::size_t kNameChars = sizeof(body{}.name) - 1;  // 99 characters and the NUL

}  // namespace

namespace telva::ephem {

short ephemeris_in(Cursor &cursor, double tjd, const body &body_record, short origin, double *pos,
                   double *vel, double tjd_low) {
    const body *cel_obj = &body_record;
    if (static_cast<unsigned short>(origin) > 1) return TELVA_EPHEMERIS_BAD_ORIGIN;

    if (cel_obj->type == 0) {
        const short e = solarsystem_in(cursor, tjd, cel_obj->number, origin, pos, vel, tjd_low);
        // Offsets the inner status to keep it apart from this function's own codes: 2 from
        // solarsystem_in comes back as 12, and 0 stays 0.
        return e != 0 ? static_cast<short>(10 + e) : 0;
    }
    if (cel_obj->type != 1) return TELVA_EPHEMERIS_BAD_TYPE;

    // Minor planet: the hook gives the heliocentric state.
    const std::size_t len = strnlen(cel_obj->name, sizeof cel_obj->name);
    // The copy guarantees a terminating NUL even when the record's name fills its whole array;
    // strnlen has bounded the length.
    std::unique_ptr<char, FreeDeleter> name_copy(static_cast<char *>(std::malloc(len + 1)));
    if (!name_copy) return TELVA_EPHEMERIS_NO_MEMORY;
    std::memcpy(name_copy.get(), cel_obj->name, len);
    name_copy.get()[len] = '\0';

    int error = 0;
    // Ownership is taken before error is examined, so the state is freed on every return below.
    std::unique_ptr<double, FreeDeleter> state(readeph(cel_obj->number, name_copy.get(), tjd, &error));
    if (error != 0) return static_cast<short>(20 + error);
    if (!state) return TELVA_EPHEMERIS_NO_MEMORY;
    double *s = state.get();

    if (origin == 0) {
        std::array<double, 3> sun_pos;
        std::array<double, 3> sun_vel;
        // Adding the Sun's barycentric state turns the heliocentric one barycentric. tjd_low is
        // left out because the hook took tjd alone, and both states must share one date.
        const short e = solarsystem_in(cursor, tjd, 10, 0, sun_pos.data(), sun_vel.data());
        if (e != 0) return static_cast<short>(10 + e);
        for (int i = 0; i < 3; ++i) {
            s[i] += sun_pos[i];
            s[i + 3] += sun_vel[i];
        }
    }
    // The outputs are written only here, after the last failure return of this branch.
    for (int i = 0; i < 3; ++i) {
        pos[i] = s[i];
        vel[i] = s[i + 3];
    }
    return 0;
}

}  // namespace telva::ephem

extern "C" {

short set_body(short type, short number, const char *name, body *cel_obj) {
    if (!cel_obj) return TELVA_SET_BODY_BAD_TYPE;
    // Defaults go in before validation, so a refused type leaves type 0, number 0 and a blank
    // name.
    cel_obj->type = 0;
    cel_obj->number = 0;
    std::memset(cel_obj->name, 0, sizeof cel_obj->name);
    cel_obj->name[0] = ' ';
    cel_obj->name[1] = ' ';
    if (static_cast<unsigned short>(type) > 1) return TELVA_SET_BODY_BAD_TYPE;
    cel_obj->type = type;
    if (type == 0 && (number < 1 || number > 11)) return TELVA_SET_BODY_BAD_NUMBER;
    cel_obj->number = number;

    // First character upper case, the rest lower case; cut at 99 characters.
    std::size_t i = 0;
    if (name) {
        for (; i < kNameChars && name[i] != '\0'; ++i) {
            // toupper and tolower are undefined for negative values other than EOF, which a plain
            // char may hold.
            const int c = static_cast<unsigned char>(name[i]);
            cel_obj->name[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
        }
    }
    // i is at most 99, the last element; a null name leaves i at 0 and the name empty.
    cel_obj->name[i] = '\0';
    return 0;
}

}  // extern "C"
