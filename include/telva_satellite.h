/* Artificial Earth satellites: element sets (two- and three-line TLEs, CCSDS OMM as CSV, XML
 * or JSON), the SGP4/SDP4 orbit model (Vallado, Crawford, Hujsak and Kelso 2006, "Revisiting
 * Spacetrack Report #3"), states in the model's TEME frame or the terrestrial frame, look
 * angles from a site, and passes.
 *
 * Instants are given as two-part Julian dates all the way down: UTC (the element sets' time
 * scale) for the model, UT1 for the Earth's angle.  Distances in km, velocities in km/s,
 * angles in degrees.
 *
 * A telva_satellite is a pure function of the time once made: any number of threads may use
 * one at once. */
#ifndef TELVA_SATELLITE_H
#define TELVA_SATELLITE_H

#include <stddef.h>

#include "telva.h"
#include "telva_r.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The orbit model's own error conditions (the report's numbers), and the library's. */
#define TELVA_SGP4_MEAN_ECCENTRICITY 1      /* mean eccentricity outside [-0.001, 1) */
#define TELVA_SGP4_MEAN_MOTION 2            /* mean motion not positive */
#define TELVA_SGP4_PERTURBED_ECCENTRICITY 3 /* perturbed eccentricity outside [0, 1] */
#define TELVA_SGP4_SEMI_LATUS_RECTUM 4      /* semi-latus rectum negative */
#define TELVA_SGP4_DECAYED 6                /* below the Earth's surface (the state is given) */
#define TELVA_SATELLITE_BAD_ARGUMENT -1     /* a null pointer or a value out of its range */
#define TELVA_SATELLITE_NO_MEMORY -2

/* Why a TLE was refused. */
#define TELVA_TLE_LINE_LENGTH 1     /* a line shorter than 69 columns */
#define TELVA_TLE_LINE_NUMBER 2     /* the lines do not begin with 1 and 2 */
#define TELVA_TLE_CHECKSUM 3        /* a checksum digit disagrees with its line */
#define TELVA_TLE_FIELD 4           /* a field is not a number of its form */
#define TELVA_TLE_CATALOG_NUMBERS 5 /* the two lines name different satellites */
#define TELVA_TLE_RANGE 6           /* a value outside its range */

/* Gravity models and operation modes of the orbit model. */
#define TELVA_SGP4_WGS72 0    /* the standard of catalogue element sets */
#define TELVA_SGP4_WGS72OLD 1
#define TELVA_SGP4_WGS84 2
#define TELVA_SGP4_IMPROVED 0 /* 'i' */
#define TELVA_SGP4_AFSPC 1    /* 'a' */

/* Site ellipsoids. */
#define TELVA_ELLIPSOID_WGS84 0
#define TELVA_ELLIPSOID_LIBRARY 1 /* EARTHRAD and F of telva.h */

/* An element set as a TLE or an OMM record gives it. */
typedef struct {
    char name[80];            /* from a title line or OBJECT_NAME; UTF-8, may be empty */
    char designator[16];      /* international designator as written */
    long catalog_number;      /* Alpha-5 decoded */
    char classification;
    int epoch_year;
    double epoch_day;         /* day of the year, 1.0 = 1 January 0h */
    double epoch_jd;          /* the epoch: Julian date of its day's 0h (UTC) ... */
    double epoch_fraction;    /* ... and the fraction of that day */
    double ndot;              /* rev/day^2 (the TLE's first derivative field) */
    double nddot;             /* rev/day^3 (the TLE's second derivative field) */
    double bstar;             /* per Earth radius */
    int element_number;
    double inclination, node, eccentricity, argument_of_perigee, mean_anomaly; /* degrees */
    double mean_motion;       /* revolutions per day */
    long revolution;
} telva_satellite_elements;

typedef struct telva_satellite telva_satellite;

/* Reads a TLE's two lines; returns 0 or a TELVA_TLE_* status, with the field at fault in
 * `field` (may be NULL; field_size bytes, zero-terminated).  check_sum 0 accepts a wrong
 * checksum digit. */
TELVA_API int telva_tle_parse(const char *line1, const char *line2, int check_sum,
                              telva_satellite_elements *out, char *field, size_t field_size);

/* The words for a TELVA_TLE_* or TELVA_SGP4_* status. */
TELVA_API const char *telva_tle_status_text(int status);
TELVA_API const char *telva_sgp4_status_text(int status);

/* The orbit model of an element set; *status (may be NULL) is 0, TELVA_SGP4_DECAYED, or the
 * error the elements meet at once (the satellite is still made: every instant then gives
 * that error).  NULL only for a null argument or no memory. */
TELVA_API telva_satellite *telva_satellite_new(const telva_satellite_elements *elements, int gravity,
                                               int mode, int *status);
TELVA_API void telva_satellite_free(telva_satellite *s);
TELVA_API int telva_satellite_elements_of(const telva_satellite *s, telva_satellite_elements *out);
TELVA_API int telva_satellite_status(const telva_satellite *s);
TELVA_API double telva_satellite_period(const telva_satellite *s); /* minutes */
TELVA_API int telva_satellite_deep_space(const telva_satellite *s);

/* One instant of the frames: UTC and UT1 in two parts and the pole's offsets (arcseconds). */
typedef struct {
    double utc_high, utc_low;
    double ut1_high, ut1_low;
    double xp, yp;
} telva_satellite_instant;

/* n satellites at m instants on the batch's threads (threads 0: the batch policy); the
 * state of satellite i at instant j at r[3 * (i * m + j)] and v[...], in TEME, or with
 * earth_fixed in the terrestrial frame; status[i * m + j] as the model's.  Returns the number
 * of states that failed (not counting TELVA_SGP4_DECAYED), or TELVA_SATELLITE_BAD_ARGUMENT. */
TELVA_API long telva_satellite_states(size_t n, telva_satellite *const *satellites, size_t m,
                                      const telva_satellite_instant *instants, int earth_fixed,
                                      int threads, double *r, double *v, int *status);

/* What a site sees of a terrestrial state: out = altitude, azimuth (degrees; geometric),
 * range (km), range rate (km/s).  Returns 0 or TELVA_SATELLITE_BAD_ARGUMENT. */
TELVA_API int telva_satellite_look(double latitude, double longitude, double height_m, int ellipsoid,
                                   const double *r, const double *v, double *out);

/* The point beneath a terrestrial position: latitude, longitude (degrees), height (km). */
TELVA_API int telva_satellite_subpoint(const double *r, int ellipsoid, double *out);

/* --- Places on the sky ----------------------------------------------------------------- */

/* One instant of the sky's frames: UTC (the model's), UT1 (the Earth's angle) and TT (the
 * precession and nutation), each in two parts, and the pole's offsets (arcseconds). */
typedef struct {
    double utc_high, utc_low;
    double ut1_high, ut1_low;
    double tt_high, tt_low;
    double xp, yp;
} telva_satellite_sky_instant;

#define TELVA_SKY_CELESTIAL 0 /* the celestial frame of the context's model (below) */
#define TELVA_SKY_OF_DATE 1   /* the true equator and equinox of date of that model */

/* Right ascension (hours, [0, 24)), declination (degrees) and distance (km) of a satellite at
 * m instants, seen from a site (latitude, longitude, height of site; temperature and
 * pressure unread; on ellipsoid TELVA_ELLIPSOID_*) or, with site NULL, from the Earth's
 * centre, on the threads of the batch (threads 0: the batch policy).
 *
 * The model's TEME is turned to the true equator and equinox of date by the difference of
 * its Greenwich mean sidereal time (IAU 1982, of UT1) and the apparent sidereal time of ctx's
 * model, so that the route through the terrestrial frame (of the site) and the direct one
 * agree; then, with axes TELVA_SKY_CELESTIAL, to the model's celestial frame: the GCRS with
 * TELVA_MODEL_IAU2006 (IAU 2006/2000A), the mean equator and equinox of J2000.0 with
 * TELVA_MODEL_IAU1976 (IAU 1976/1980 with ctx's pole offsets; no frame bias, as the model's
 * places of stars).  Places are geometric: the satellite at the instant (no light time,
 * under 0.15 s to a geostationary satellite), no aberration, no refraction.  ctx's ephemeris
 * is not read, and nothing of ctx is changed.
 *
 * status[j] is the model's at instant j; ra, dec and distance are NaN where it failed, and
 * given for TELVA_SGP4_DECAYED.  Returns the number of instants that failed (not counting
 * TELVA_SGP4_DECAYED), or TELVA_SATELLITE_BAD_ARGUMENT. */
TELVA_API long telva_satellite_radec(telva_context *ctx, const telva_satellite *s, const site_info *site,
                                     int ellipsoid, size_t m, const telva_satellite_sky_instant *instants,
                                     int axes, int threads, double *ra, double *dec, double *distance,
                                     int *status);

/* --- A satellite as a body ----------------------------------------------------------- */

/* The type of a body record that names a satellite (beside 0, a major body, and 1, a minor
 * planet). */
#define TELVA_BODY_SATELLITE 2

/* The statuses the place functions give for such a record: TELVA_SATELLITE_PLACE plus the
 * model's TELVA_SGP4_* where it fails (TELVA_SGP4_DECAYED included: no place below the
 * surface), TELVA_SATELLITE_NO_BODY when the record names no satellite (its handle freed),
 * TELVA_SATELLITE_NOT_A_KIND for a kind of place that is not a satellite's (the modern
 * profile's intermediate kinds) or a site kind without a site. */
#define TELVA_SATELLITE_PLACE 30
#define TELVA_SATELLITE_NOT_A_KIND 38
#define TELVA_SATELLITE_NO_BODY 39

/* A body record (type TELVA_BODY_SATELLITE) that names s for every function that takes a body:
 * app_planet, topo_planet, virtual_planet, local_planet, astro_planet, their _r forms, and
 * telva_body_places and telva_bodies_places with any thread count, and rise_transit_set
 * and its _r form (telva_civil.h).  The place is
 * telva_satellite_radec's, geometric, on ctx's model: astrometric and virtual on its
 * celestial axes and apparent on those of date, from the Earth's centre; topocentric (of
 * date) and local (celestial) from the site, on WGS-84 (TELVA_ELLIPSOID_WGS84); distances in
 * AU.  The instant is the TT date given, UTC from it by the leap-second table (tt_to_utc,
 * with what that date's one double rounds away from utc_to_tt2) and UT1 = TT - deltat (an
 * exact sum) for the site kinds, with the library's TT - UT1 (delta_t) for the others, as
 * telva.Time holds an instant, so that these are the places telva's body_places gives for the
 * same TT dates; no polar motion.  (A TT date of one double resolves some 40 microseconds,
 * 0.3 m along a low orbit: telva_satellite_radec takes the instants in two parts.)  The record keeps nothing alive:
 * once s is freed it names nothing (TELVA_SATELLITE_NO_BODY; rise_transit_set:
 * TELVA_CIVIL_BAD_ARGUMENT).  The events are the satellite's passes above the geometric
 * horizon (altitude 0, WGS-84, no refraction or polar motion, UT1 - UTC and TT - UTC of the
 * window's start): TELVA_EVENT_RISE and TELVA_EVENT_SET where the window does not cut the
 * pass, TELVA_EVENT_TRANSIT at its culmination (its highest point, not the meridian), times to
 * 1 ms; TELVA_EV_ALWAYS_UP when one pass spans the window, TELVA_EV_NEVER_UP when none
 * touches it; TELVA_EV_TWILIGHT and TELVA_EV_WEATHER are bad arguments, and the orbit model
 * failing inside the window is TELVA_EV_PLACE_FAILED.  The same handle gives the same
 * record every time.  Returns 0, TELVA_SATELLITE_BAD_ARGUMENT for a null pointer, or
 * TELVA_SATELLITE_NO_MEMORY. */
TELVA_API int telva_satellite_body_record(telva_satellite *s, body *out);

/* --- Satellites crossing a field ------------------------------------------------------ */

typedef struct {
    double ra, dec, radius;             /* the field: centre (hours, degrees) on the celestial axes of
                                           ctx's model (as telva_satellite_radec's), radius (degrees) */
    double ut1_minus_utc, tt_minus_utc; /* seconds, taken constant over the window */
    double xp, yp;                      /* arcseconds */
    int ellipsoid;                      /* TELVA_ELLIPSOID_* of the site */
    double tolerance_s;                 /* of the entry and exit times (0: 1 ms) */
    double track_step_s;                /* between the track's points (0: 32 points from entry to exit) */
} telva_field_options;

typedef struct {
    size_t satellite;                   /* its index in the list given */
    double entry_utc_high, entry_utc_low;
    double exit_utc_high, exit_utc_low;
    int entry_at_start, exit_at_end;    /* the window cuts the crossing there */
    double closest;                     /* the least separation from the centre on the track, degrees */
    size_t track_count;                 /* points of its track (telva_field_crossings_track) */
} telva_field_crossing;

typedef struct {
    double utc_high, utc_low;
    double ra, dec;                     /* hours, degrees, as telva_satellite_radec's */
    double separation;                  /* from the field's centre, degrees */
} telva_field_point;

typedef struct telva_field_crossings telva_field_crossings;

/* Every crossing of the field by the n satellites seen from site (NULL: the Earth's centre) in
 * [t0, t1] (UTC two-part), on the batch's threads (threads 0: the batch policy), ordered by
 * satellite and then by time.  A satellite stepping far from the field steps as far as it
 * cannot reach it (its speed bounded from its orbit, the site's added), and within reach over
 * arcs of at most a degree searched for their least separation, so that no crossing longer
 * than the tolerance is missed; entries and exits are refined to the tolerance.  The frames
 * are those of telva_satellite_radec, the true equator and equinox of date taken at nodes a
 * minute apart over the window and linear between them (within a microarcsecond).  A
 * satellite is followed up to where its model fails, or where the model moves it faster
 * than 20 km/s (nothing bound to the Earth does: such elements have left the model's
 * validity, as an eccentricity of 0.995 does before the model's error).  NULL with *status (may be NULL)
 * TELVA_SATELLITE_BAD_ARGUMENT or TELVA_SATELLITE_NO_MEMORY; *status 0 otherwise. */
TELVA_API telva_field_crossings *telva_satellites_in_field(telva_context *ctx, size_t n,
                                                           telva_satellite *const *satellites,
                                                           const site_info *site, double t0_high, double t0_low,
                                                           double t1_high, double t1_low,
                                                           const telva_field_options *options, int threads,
                                                           int *status);
TELVA_API size_t telva_field_crossings_count(const telva_field_crossings *c);
/* The i-th crossing; 0, or TELVA_SATELLITE_BAD_ARGUMENT for a null pointer or i out of range. */
TELVA_API int telva_field_crossings_get(const telva_field_crossings *c, size_t i, telva_field_crossing *out);
/* The track of the i-th crossing, at most max points into out; returns its number of points. */
TELVA_API size_t telva_field_crossings_track(const telva_field_crossings *c, size_t i, telva_field_point *out,
                                             size_t max);
TELVA_API void telva_field_crossings_free(telva_field_crossings *c);

/* --- Element-set files ----------------------------------------------------------------- */

typedef struct telva_satellite_file telva_satellite_file;

/* Every element set of a text (the format told from it); NULL only for a null text or no
 * memory.  Each set that cannot be used is kept as a (line, reason) pair. */
TELVA_API telva_satellite_file *telva_satellite_read_text(const char *text, size_t length, int check_sum);
TELVA_API size_t telva_satellite_file_count(const telva_satellite_file *f);
TELVA_API int telva_satellite_file_elements(const telva_satellite_file *f, size_t i,
                                            telva_satellite_elements *out);
TELVA_API size_t telva_satellite_file_bad_count(const telva_satellite_file *f);
/* The reason of the i-th set left out (valid while f lives) and its line (0: the text). */
TELVA_API const char *telva_satellite_file_bad(const telva_satellite_file *f, size_t i, long *line);
TELVA_API void telva_satellite_file_free(telva_satellite_file *f);

/* --- Passes -------------------------------------------------------------------------- */

#define TELVA_LIGHT_SUNLIT 0
#define TELVA_LIGHT_PENUMBRA 1
#define TELVA_LIGHT_UMBRA 2

typedef struct {
    double utc_high, utc_low;
    double altitude, azimuth, range;
    int light;            /* TELVA_LIGHT_* */
    double sun_altitude;  /* at the site, degrees */
    double magnitude;     /* NaN: no standard magnitude, or in the umbra */
} telva_pass_point;

#define TELVA_PASS_MAX_SHADOW 8

typedef struct {
    double utc_high, utc_low;
    int from, to; /* TELVA_LIGHT_* */
} telva_shadow_edge;

typedef struct {
    telva_pass_point rise, culmination, set;
    int rise_at_start, set_at_end;
    /* The edges of the penumbra and umbra crossed during the pass, in time order: n_shadow of
     * them, the first TELVA_PASS_MAX_SHADOW here (telva_satellite_shadow_edges gives them all). */
    int n_shadow;
    telva_shadow_edge shadow[TELVA_PASS_MAX_SHADOW];
} telva_satellite_pass;

typedef struct {
    double ut1_minus_utc, tt_minus_utc; /* seconds, taken constant over the window */
    double xp, yp;                      /* arcseconds */
    double min_altitude;                /* degrees */
    double standard_magnitude;          /* at 1000 km and phase angle 90 degrees; NaN: none */
    double tolerance_s;                 /* of the event times (0: 1 ms) */
    int ellipsoid;
} telva_pass_options;

/* The passes over a site (latitude, longitude, height of site) in [t0, t1] (UTC two-part),
 * at most max of them into out; the Sun from ctx's ephemeris.  Returns the number found (all
 * of them, even beyond max), or a negative TELVA_SATELLITE_* status; *model_status (may be
 * NULL) is the model's error where it failed inside the window (the window ends there). */
TELVA_API long telva_satellite_passes(telva_context *ctx, const telva_satellite *s, const site_info *site,
                                      double t0_high, double t0_low, double t1_high, double t1_low,
                                      const telva_pass_options *options, telva_satellite_pass *out,
                                      size_t max, int *model_status);

/* The edges of the Earth's penumbra and umbra that the satellite crosses in [t0, t1] (UTC
 * two-part), at most max into out, in time order; the Sun from ctx's ephemeris; the time
 * scales from options (its site fields are not read).  Returns the number found (all of
 * them), or a negative TELVA_SATELLITE_* status; *model_status as for the passes. */
TELVA_API long telva_satellite_shadow_edges(telva_context *ctx, const telva_satellite *s, double t0_high,
                                            double t0_low, double t1_high, double t1_low,
                                            const telva_pass_options *options, telva_shadow_edge *out,
                                            size_t max, int *model_status);

#ifdef __cplusplus
}
#endif

#endif /* TELVA_SATELLITE_H */
