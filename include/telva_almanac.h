/*
 * telva_almanac.h - the almanac: phases of the Moon, equinoxes and solstices, conjunctions and
 * oppositions of the planets, greatest elongations of Mercury and Venus, the Moon's perigee and
 * apogee and its nodes, the planets' stationary points, perihelia and aphelia, least separations
 * of two bodies or a body and a star, lunar eclipses, occultations by the Moon from a site.
 *
 * Each search finds every event of its kind between two TT dates on a context: its ephemeris
 * and its model profile (telva_model.h: the apparent places, true equator and equinox of date,
 * of IAU 1976/1980 or of IAU 2006/2000A, turned to the ecliptic of date by the same profile's
 * true obliquity).  The quantity that defines an event is sampled from a smooth model of it
 * (exact places at nodes a few days apart, the cubic through them), the model's crossings
 * bracketed on exact places and refined on them to 1 ms.  No event is missed: the nodes are
 * less than half the shortest interval between two events of one kind apart.
 *
 * Every search gives its events in time order, at most capacity of them, and returns
 *   TELVA_ALMANAC_OK, TELVA_ALMANAC_TRUNCATED (more events than capacity: the first ones kept,
 *   *count = capacity), TELVA_ALMANAC_BAD_ARGUMENT (a null context or count, events null with
 *   capacity > 0, a negative capacity, a date not finite or tt_end not after tt_start; no
 *   events), TELVA_ALMANAC_PLACE_FAILED (a place outside the ephemeris: no events) or
 *   TELVA_ALMANAC_NO_MEMORY.
 */
#ifndef TELVA_ALMANAC_H
#define TELVA_ALMANAC_H

#include "telva.h"
#include "telva_r.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The kinds of events. */
#define TELVA_ALMANAC_NEW_MOON 0          /* Moon - Sun apparent ecliptic longitude 0 */
#define TELVA_ALMANAC_FIRST_QUARTER 1     /* 90 degrees */
#define TELVA_ALMANAC_FULL_MOON 2         /* 180 degrees */
#define TELVA_ALMANAC_LAST_QUARTER 3      /* 270 degrees */
#define TELVA_ALMANAC_MARCH_EQUINOX 4     /* the Sun's apparent ecliptic longitude of date 0 */
#define TELVA_ALMANAC_JUNE_SOLSTICE 5     /* 90 degrees */
#define TELVA_ALMANAC_SEPTEMBER_EQUINOX 6 /* 180 degrees */
#define TELVA_ALMANAC_DECEMBER_SOLSTICE 7 /* 270 degrees */
#define TELVA_ALMANAC_CONJUNCTION 8       /* planet - Sun apparent ecliptic longitude 0 (for
                                             Mercury and Venus: beyond the Sun, superior) */
#define TELVA_ALMANAC_INFERIOR_CONJUNCTION 9 /* 0, Mercury or Venus nearer than the Sun */
#define TELVA_ALMANAC_OPPOSITION 10       /* 180 degrees */
#define TELVA_ALMANAC_GREATEST_EAST 11    /* greatest elongation from the Sun, east of it
                                             (evening) */
#define TELVA_ALMANAC_GREATEST_WEST 12    /* greatest elongation, west of the Sun (morning) */
#define TELVA_ALMANAC_PERIGEE 13          /* the Moon's least geocentric distance */
#define TELVA_ALMANAC_APOGEE 14           /* its greatest */

/* Statuses. */
#define TELVA_ALMANAC_OK 0
#define TELVA_ALMANAC_TRUNCATED 3     /* warning: more events than capacity */
#define TELVA_ALMANAC_BAD_ARGUMENT 10
#define TELVA_ALMANAC_PLACE_FAILED 20 /* a date outside the context's ephemeris */
#define TELVA_ALMANAC_NO_MEMORY 21

/* One event.  Its TT Julian date is tt1 + tt2: tt1 the search's tt_start, tt2 the days since
 * then (so the date keeps its precision, a few microseconds, over any window). */
typedef struct telva_almanac_event {
    short kind;      /* TELVA_ALMANAC_* */
    double tt1, tt2; /* TT Julian date in two parts */
    double quantity; /* what defines the event at that date: degrees in [0, 360) for the Moon's
                        apparent ecliptic longitude less the Sun's (phases), the Sun's apparent
                        ecliptic longitude (seasons), the planet's less the Sun's
                        (conjunctions, oppositions); the elongation from the Sun, degrees
                        (greatest elongations); the Moon's geometric geocentric distance, km
                        (perigee, apogee) */
    double fraction; /* the illuminated fraction of the body's disk, 0 to 1 (phases:
                        the Moon's; conjunctions, oppositions, elongations: the planet's;
                        perigee, apogee: the Moon's); seasons: 0 */
} telva_almanac_event;

/* New moon, first quarter, full moon and last quarter between tt_start and tt_end (TT Julian
 * dates) on ctx. */
TELVA_API short telva_moon_phases(telva_context *ctx, double tt_start, double tt_end,
                                  telva_almanac_event *events, int capacity, int *count);

/* March equinox, June solstice, September equinox and December solstice between tt_start
 * and tt_end on ctx. */
TELVA_API short telva_seasons(telva_context *ctx, double tt_start, double tt_end,
                              telva_almanac_event *events, int capacity, int *count);

/* Conjunctions and oppositions of a planet (type 0, number 1, 2, 4 to 9) with the Sun
 * between tt_start and tt_end on ctx; a Mercury or Venus never comes to opposition, and its
 * conjunctions are inferior or superior (TELVA_ALMANAC_CONJUNCTION).  Another body:
 * TELVA_ALMANAC_BAD_ARGUMENT. */
TELVA_API short telva_planet_conjunctions(telva_context *ctx, const body *planet, double tt_start,
                                          double tt_end, telva_almanac_event *events, int capacity,
                                          int *count);

/* Greatest elongations, east and west, of Mercury or Venus (type 0, number 1 or 2) from the
 * Sun: the largest angles between their apparent geocentric places, between tt_start and
 * tt_end on ctx.  A maximum is given when the angle falls on both sides of it within the
 * window.  Another body: TELVA_ALMANAC_BAD_ARGUMENT. */
TELVA_API short telva_greatest_elongations(telva_context *ctx, const body *planet, double tt_start,
                                           double tt_end, telva_almanac_event *events, int capacity,
                                           int *count);

/* The Moon's perigees and apogees (extremes of its geometric geocentric distance) between
 * tt_start and tt_end on ctx, as for the elongations. */
TELVA_API short telva_moon_apsides(telva_context *ctx, double tt_start, double tt_end,
                                   telva_almanac_event *events, int capacity, int *count);

/* Lunar eclipses. */
#define TELVA_ECLIPSE_PENUMBRAL 0 /* the Moon in the penumbra only */
#define TELVA_ECLIPSE_PARTIAL 1   /* partly in the umbra */
#define TELVA_ECLIPSE_TOTAL 2     /* wholly in the umbra */

/* How the Earth's shadow is enlarged by its atmosphere: the radii of the umbra and the
 * penumbra at the Moon's distance from pi1 = 0.998340 times the Moon's horizontal parallax
 * (the Earth's mean radius at the eclipse's latitudes), the Sun's parallax pi_s and its
 * semidiameter s_s:
 *   CHAUVENET  1.02 (pi1 + pi_s -/+ s_s) (Chauvenet's 2 %, the Explanatory Supplement's rule)
 *   DANJON     1.01 pi1 + pi_s -/+ s_s (Danjon's 1/85 of the Earth's radius) */
#define TELVA_SHADOW_CHAUVENET 0
#define TELVA_SHADOW_DANJON 1

/* One lunar eclipse.  Its dates are TT Julian dates tt1 + t (t one of the fields below, days);
 * a contact the eclipse does not have is NaN (u1 and u4 of a penumbral eclipse, u2 and u3 of
 * one that is not total). */
typedef struct telva_lunar_eclipse {
    short kind;         /* TELVA_ECLIPSE_* */
    double tt1;         /* the search's tt_start */
    double greatest;    /* the least angle between the Moon's centre and the shadow's axis */
    double p1, u1, u2;  /* first contact with the penumbra, with the umbra, inner contact */
    double u3, u4, p4;  /* last inner contact with the umbra, last contact, end of the penumbral */
    double umbral_magnitude;    /* at greatest: the fraction of the Moon's diameter inside the
                                   umbra (negative when outside it) */
    double penumbral_magnitude; /* the same for the penumbra */
    double gamma;               /* at greatest: the angle between the Moon's centre and the
                                   shadow's axis, degrees */
} telva_lunar_eclipse;

/* Every lunar eclipse whose greatest phase lies between tt_start and tt_end on ctx, with the
 * shadow rule (TELVA_SHADOW_*; another: TELVA_ALMANAC_BAD_ARGUMENT).  The shadow's axis is
 * opposite the Sun's apparent place, the Moon at its apparent place (light time and
 * aberration included), both geocentric on ctx's chain; the Moon's radius 0.2725076 Earth
 * radii (6378.1366 km), the Sun's 959.63" at 1 au.  Contacts are found to 1 ms, the greatest
 * phase to 1 s (the angle is flat there).  Returns as the other searches (events, capacity,
 * count: eclipses). */
TELVA_API short telva_lunar_eclipses(telva_context *ctx, double tt_start, double tt_end, int shadow,
                                     telva_lunar_eclipse *eclipses, int capacity, int *count);

/* The name of a lunar eclipse's kind ("penumbral", "partial", "total"; "unknown"). */
TELVA_API const char *telva_eclipse_name(short kind);

/* The name of a kind of event ("new moon", "first quarter", ..., "December solstice",
 * "conjunction", "inferior conjunction", "opposition", "greatest eastern elongation",
 * "greatest western elongation", "perigee", "apogee"; "unknown"). */
TELVA_API const char *telva_almanac_name(short kind);

/* Solar eclipses and the transits of Mercury and Venus: a disk (the Moon's, a planet's) over
 * the Sun's, seen from the geocentre or from a site.  The places are the apparent ones of
 * ctx's chain: geocentric (TELVA_PLACE_APPARENT) for the shadow's axis, topocentric
 * (TELVA_PLACE_TOPOCENTRIC, TT - UT1 from telva_civil.h's delta_t at each event's
 * conjunction) for a site; the Earth the ellipsoid of telva.h (TELVA_EARTHRAD, TELVA_F); the
 * semidiameters asin(radius / distance).  Candidates are the conjunctions in ecliptic
 * longitude of the smooth model (as for the phases), kept within 1.75 degrees of latitude of
 * the Sun for the Moon and 0.5 for a planet; the least separation is found to 0.1 s and the
 * contacts are refined to 1 ms on exact places (the default profile keeps the Earth's state
 * for 1e-6 day, which leaves them within 0.1 s there). */

/* The radii of the disks, km.  A null telva_disk_radii takes the defaults: the Sun 695990
 * (959.63" at 1 au), the Moon 1738.09 (k = 0.2725076 equatorial radii of 6378.1366 km) for
 * the outer contacts and the penumbra and 1736.66 (k = 0.272281) for the inner contacts and
 * the umbra, Mercury 2439.7, Venus 6051.8 (both for both). */
typedef struct telva_disk_radii {
    double sun;        /* the Sun's radius */
    double body;       /* the Moon's or the planet's, for the outer contacts (C1, C4) */
    double body_inner; /* for the inner contacts (C2, C3), the umbra and the antumbra */
} telva_disk_radii;

/* The kinds of solar eclipses (and of transits: partial, the planet never wholly on the Sun;
 * annular, wholly on it between C2 and C3). */
#define TELVA_SOLAR_PARTIAL 0
#define TELVA_SOLAR_ANNULAR 1
#define TELVA_SOLAR_TOTAL 2
#define TELVA_SOLAR_HYBRID 3 /* total at greatest, annular where the axis leaves the Earth */

/* One solar eclipse over the whole Earth; its dates are TT Julian dates tt1 + greatest. */
typedef struct telva_solar_eclipse {
    short kind;       /* TELVA_SOLAR_*: partial (the penumbra alone touches the Earth),
                         annular, total, hybrid */
    short central;    /* 1: the shadow's axis meets the Earth; 0: it passes beside it (a
                         partial eclipse, or an annular or total one whose antumbra or umbra
                         touches the Earth's edge alone) */
    double tt1;       /* the search's tt_start */
    double greatest;  /* the instant the shadow's axis passes nearest the Earth's centre */
    double latitude;  /* geodetic, degrees: where the axis meets the Earth at greatest
                         (central), or the point of the Earth nearest the axis */
    double longitude; /* degrees east, in (-180, 180] */
    double magnitude; /* at that place at greatest: the fraction of the Sun's diameter
                         covered, or (annular or total there) the ratio of the Moon's apparent
                         diameter to the Sun's */
    double gamma;     /* the axis's least distance from the Earth's centre in equatorial
                         radii, positive when it passes north of it */
    double delta_t;   /* TT - UT1, seconds, of the eclipse's place */
} telva_solar_eclipse;

/* Every solar eclipse whose greatest eclipse lies between tt_start and tt_end on ctx, with
 * radii (may be NULL).  Returns as the other searches (capacity, count: eclipses). */
TELVA_API short telva_solar_eclipses(telva_context *ctx, double tt_start, double tt_end,
                                     const telva_disk_radii *radii, telva_solar_eclipse *eclipses,
                                     int capacity, int *count);

/* A disk over the Sun seen from one place (a local solar eclipse, a transit); the dates are
 * TT Julian dates tt1 + c1 ... tt1 + c4. */
typedef struct telva_local_eclipse {
    short kind;        /* TELVA_SOLAR_PARTIAL, _ANNULAR or _TOTAL as seen there (transits:
                          partial or annular) */
    short visible;     /* 1: the Sun's centre above the horizon (refracted altitude > 0) at C1,
                          at maximum or at C4; 0: the event happens while the Sun is below
                          the horizon; geocentric: 1 */
    double tt1;        /* the search's tt_start */
    double c1, c2;     /* first outer contact, first inner contact (NaN without one) */
    double maximum;    /* the least separation of the centres */
    double c3, c4;     /* last inner contact (NaN without one), last outer contact */
    double altitude[5];  /* the Sun's centre at c1, c2, maximum, c3, c4: degrees, refracted by
                            the site's temperature and pressure (NaN without the contact, and
                            geocentric) */
    double magnitude;  /* at maximum: the fraction of the Sun's diameter covered, or between
                          the inner contacts the ratio of the disk's diameter to the Sun's */
    double obscuration;  /* at maximum: the fraction of the Sun's disk's area covered */
    double separation; /* at maximum: the angle between the centres, arcseconds */
    double delta_t;    /* TT - UT1, seconds (0 geocentric) */
} telva_local_eclipse;

/* Every solar eclipse seen from site (geodetic, the ellipsoid of telva.h) whose maximum lies
 * between tt_start and tt_end on ctx, the Sun above the horizon or not (see visible); site
 * null: TELVA_ALMANAC_BAD_ARGUMENT.  Returns as the other searches. */
TELVA_API short telva_local_solar_eclipses(telva_context *ctx, const site_info *site, double tt_start,
                                           double tt_end, const telva_disk_radii *radii,
                                           telva_local_eclipse *eclipses, int capacity, int *count);

/* Every transit of Mercury or Venus (type 0, number 1 or 2; another body:
 * TELVA_ALMANAC_BAD_ARGUMENT) over the Sun whose maximum lies between tt_start and tt_end on
 * ctx, seen from site or (site NULL) from the geocentre.  Returns as the other searches. */
TELVA_API short telva_transits(telva_context *ctx, const body *planet, const site_info *site,
                               double tt_start, double tt_end, const telva_disk_radii *radii,
                               telva_local_eclipse *transits, int capacity, int *count);

/* The name of a solar eclipse's kind ("partial", "annular", "total", "hybrid"; "unknown"). */
TELVA_API const char *telva_solar_eclipse_name(short kind);
/* Stationary points, the Moon's nodes, perihelia and aphelia, least separations. */
#define TELVA_ALMANAC_STATIONARY_RETROGRADE 15 /* a planet's apparent geocentric ecliptic
                                                  longitude of date stops growing: its
                                                  retrograde motion begins */
#define TELVA_ALMANAC_STATIONARY_DIRECT 16     /* the longitude stops falling: direct again */
#define TELVA_ALMANAC_ASCENDING_NODE 17        /* the Moon's apparent geocentric ecliptic
                                                  latitude of date through 0, northward */
#define TELVA_ALMANAC_DESCENDING_NODE 18       /* southward */
#define TELVA_ALMANAC_PERIHELION 19            /* a planet's least heliocentric distance */
#define TELVA_ALMANAC_APHELION 20              /* its greatest */
#define TELVA_ALMANAC_LEAST_SEPARATION 21      /* a least angle between two apparent places */

/* The stationary points of a planet (type 0, number 1, 2, 4 to 9) between tt_start and tt_end
 * on ctx: where the rate of its apparent geocentric ecliptic longitude of date (the places of
 * the phases) changes sign, the rate taken as the central difference of the longitude over
 * 0.01 day (its zero within 0.1 s of the derivative's).  Each time is found to 1 s (the
 * longitude is flat there: a rate of 1e-9 degree a day moves a station by that much); the
 * quantity is the longitude (degrees in [0, 360)), the fraction the planet's illuminated
 * fraction.  Another body: TELVA_ALMANAC_BAD_ARGUMENT. */
TELVA_API short telva_stationary_points(telva_context *ctx, const body *planet, double tt_start,
                                        double tt_end, telva_almanac_event *events, int capacity,
                                        int *count);

/* The Moon's ascending and descending nodes between tt_start and tt_end on ctx: its apparent
 * geocentric ecliptic latitude of date through zero, found to 1 ms; the quantity is the
 * Moon's apparent ecliptic longitude of date there (degrees), the fraction its illuminated
 * fraction. */
TELVA_API short telva_moon_nodes(telva_context *ctx, double tt_start, double tt_end,
                                 telva_almanac_event *events, int capacity, int *count);

/* The perihelia and aphelia of a planet (type 0, number 1 to 9, the Earth included): the
 * extremes of the geometric distance between its centre (the system's barycentre for Mars
 * to Pluto, as the ephemeris gives them) and the Sun's, at the TT date taken as TDB (the
 * 1.7 ms between the two moves an apsis by as much), found to 1 s (the distance is flat
 * there).  The quantity is that distance (AU), the fraction 0.  A maximum is given when the
 * distance falls on both sides of it within the window.  Another body:
 * TELVA_ALMANAC_BAD_ARGUMENT. */
TELVA_API short telva_planet_apsides(telva_context *ctx, const body *planet, double tt_start,
                                     double tt_end, telva_almanac_event *events, int capacity,
                                     int *count);

/* The least separations (conjunctions) of a body with a second body or a star between
 * tt_start and tt_end on ctx: every minimum of the angle between their apparent geocentric
 * places (true equator and equinox of date), found to 1 s, within the window on both sides.
 * first: a body (the Sun, the Moon, a planet, a minor body); exactly one of second (another
 * body) and star (a catalog entry, its apparent place) non-null.  The quantity is the
 * separation (degrees), the fraction the first body's illuminated fraction (0 for the Sun).
 * The Earth, a null first, both or neither of second and star, or first the same body as
 * second: TELVA_ALMANAC_BAD_ARGUMENT. */
TELVA_API short telva_least_separations(telva_context *ctx, const body *first, const body *second,
                                        const cat_entry *star, double tt_start, double tt_end,
                                        telva_almanac_event *events, int capacity, int *count);

/* Occultations by the Moon seen from a site.
 *
 * The Moon is the sphere of radius TELVA_OCCULTATION_MOON_K times TELVA_OCCULTATION_EARTH_KM
 * (0.2725076 x 6378.1366 km = 1738.09 km, the lunar eclipses' Moon), its topocentric
 * semidiameter asin(that / its topocentric distance); the site lies on the Earth ellipsoid
 * of the context's model (the IAU 1976/1980 profile: 6378.14 km, flattening
 * TELVA_OCCULTATION_FLATTENING_1976 = 0.00335281; the IAU 2006/2000A profile: WGS 84,
 * 6378.137 km, 1/298.257223563).  The target is a star (its topocentric apparent place) or
 * a planet (its centre: the planet's own disk plays no part).  A disappearance is where the
 * angle between the topocentric apparent places of the Moon and the target falls through
 * the Moon's semidiameter, a reappearance where it rises through it, each found to 1 ms.
 * No limb profile, no refraction, no horizon: the Moon's geometric altitude at each contact
 * is given, the caller keeps what it can see. */
#define TELVA_OCCULTATION_MOON_K 0.2725076
#define TELVA_OCCULTATION_EARTH_KM 6378.1366
#define TELVA_OCCULTATION_FLATTENING_1976 0.00335281

#define TELVA_LIMB_DARK 0   /* the contact point on the Moon's unlit limb */
#define TELVA_LIMB_BRIGHT 1 /* on its sunlit limb */

/* One occultation.  Its dates are TT Julian dates tt1 + t (t one of the fields, days). */
typedef struct telva_occultation {
    double tt1;                 /* the search's tt_start */
    double disappearance;       /* the target's centre reaches the Moon's limb */
    double reappearance;        /* and leaves it */
    double greatest;            /* the least angle between the centres */
    double least_separation;    /* that angle less the Moon's semidiameter then, degrees
                                   (negative: how deep inside the limb) */
    double disappearance_angle; /* position angle of the contact point on the Moon's limb,
                                   degrees from north through east, [0, 360) */
    double reappearance_angle;
    short disappearance_limb;   /* TELVA_LIMB_DARK or TELVA_LIMB_BRIGHT */
    short reappearance_limb;
    double disappearance_altitude; /* the Moon's geometric topocentric altitude, degrees */
    double reappearance_altitude;
    double fraction;            /* the Moon's illuminated fraction at greatest */
} telva_occultation;

/* Every occultation of a star or a planet by the Moon seen from site whose least separation
 * lies between tt_start and tt_end on ctx, TT - UT1 deltat (seconds) for the Earth's
 * rotation over the window.  Exactly one of object (a body other than the Moon and the
 * Earth) and star non-null.  The Moon's geocentric least separations from the target are
 * searched first (from half a day before tt_start to half a day after tt_end: those places
 * must lie in the ephemeris), the topocentric passage about each one within 1.5 degrees.
 * Returns as the other searches (events, capacity, count: occultations); a bad site
 * (latitude outside [-90, 90] or not finite) or deltat not finite:
 * TELVA_ALMANAC_BAD_ARGUMENT. */
TELVA_API short telva_occultations(telva_context *ctx, const body *object, const cat_entry *star,
                                   const site_info *site, double deltat, double tt_start, double tt_end,
                                   telva_occultation *occultations, int capacity, int *count);

/* The name of a limb ("dark", "bright"; "unknown"). */
TELVA_API const char *telva_limb_name(short limb);

#ifdef __cplusplus
}
#endif

#endif /* TELVA_ALMANAC_H */
