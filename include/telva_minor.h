/*
 * telva_minor.h - asteroids and comets: orbital elements in, orbits propagated through the
 * ephemeris, places through the minor-planet hook of telva.h.
 *
 * A minor body is made from osculating elements or from a state at an epoch.  Its state at
 * a date comes either from the two-body orbit about the Sun (perturbed = 0), or from a
 * numerical integration from the epoch with the Sun, the planets, the Earth and the Moon
 * apart and Pluto read from the body's ephemeris file, the Sun's first post-Newtonian term,
 * optionally Ceres, Pallas and Vesta, and a comet's non-gravitational parameters.  The
 * integrated orbit is kept in the body as Chebyshev segments, so a later date inside an
 * integrated span is a polynomial evaluation.
 *
 * A registered body answers the minor-planet hook readeph: set_body(1, number, name) then
 * names it to ephemeris, app_planet, topo_planet, virtual_planet, local_planet, astro_planet,
 * their _r forms and the batches, with the light-time and deflection rules of the planets.
 * A body that is not registered still gets readeph's code 9.
 *
 * Units: dates are TDB Julian dates, distances AU, velocities AU/day, angles degrees.  The
 * ecliptic is the mean ecliptic and equinox of J2000.0 (obliquity 84381.448 arcseconds); the
 * other frame is that of the ephemeris file (ICRF axes, the mean equator of J2000.0).
 *
 * Threads: a body may be used from any number of threads at once; the kept segments are
 * guarded by a lock of the body.  The registry takes a lock of its own.
 */
#ifndef TELVA_MINOR_H
#define TELVA_MINOR_H

#include <stddef.h>

#include "telva.h"
#include "telva_r.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Osculating elements of a minor body in perihelion form (every eccentricity). */
typedef struct {
    char name[100];   /* name or designation, zero-terminated ("Ceres", "2P/Encke") */
    long number;      /* minor-planet number, 0 for none (unnumbered bodies and comets) */
    int is_comet;     /* 1: a comet (magnitude from M1, K1), 0: an asteroid (H, G) */
    double epoch_tdb; /* osculation epoch, TDB Julian date */
    double q;         /* perihelion distance, AU (> 0) */
    double e;         /* eccentricity (>= 0; 1 parabolic, above 1 hyperbolic) */
    double i;         /* inclination, degrees, to the ecliptic of J2000.0 */
    double node;      /* longitude of the ascending node, degrees */
    double peri;      /* argument of perihelion, degrees */
    double tp;        /* time of perihelion passage, TDB Julian date */
    double H, G;      /* absolute magnitude and slope (asteroids); NaN when unknown */
    double M1, K1;    /* comet total magnitude M1 + 5 log10(delta) + K1 log10(r); NaN unknown */
    double A1, A2, A3; /* comet non-gravitational parameters, AU/day^2 (radial, transverse,
                          normal; Marsden's water-ice law); 0 for none */
} telva_minor_elements;

/* A minor body (opaque). */
typedef struct telva_minor_body telva_minor_body;

/* Statuses of the minor-body functions (also the codes readeph reports for a registered
 * body, so ephemeris and the place functions give 20 + these). */
#define TELVA_MINOR_OK 0
#define TELVA_MINOR_BAD_ARGUMENT 1  /* a null pointer, or elements or a state that are not a
                                       finite orbit (q <= 0, e < 0, a parabola given by a) */
#define TELVA_MINOR_NO_EPHEMERIS 2  /* perturbed: no ephemeris file is usable */
#define TELVA_MINOR_OUT_OF_RANGE 3  /* perturbed: the date or the epoch lies outside the file */
#define TELVA_MINOR_INTEGRATION 4   /* perturbed: the integration failed (a close approach
                                       to a body centre, or no convergence) */
#define TELVA_MINOR_NO_MEMORY 5
#define TELVA_MINOR_NOT_REGISTERED 9 /* readeph's code for a body no one registered */

/* Options of a new body. */
#define TELVA_MINOR_TWO_BODY 0     /* the Kepler orbit about the Sun alone */
#define TELVA_MINOR_PERTURBED 1    /* integrated with the planets, the Moon, Pluto and the Sun's
                                      post-Newtonian term */
#define TELVA_MINOR_BIG_THREE 2    /* added to TELVA_MINOR_PERTURBED: Ceres, Pallas and Vesta
                                      as perturbers (their two-body orbits, DE405 masses) */

/* A body from elements.
 *   el       the elements (copied)
 *   options  TELVA_MINOR_TWO_BODY, or TELVA_MINOR_PERTURBED with TELVA_MINOR_BIG_THREE or'ed in
 *   ctx      whose ephemeris a perturbed body integrates on (NULL: the file of the default
 *            contexts, taken at the first date asked)
 *   status   out: a TELVA_MINOR_* status (may be NULL)
 * Returns the body, or NULL with the status set. */
TELVA_API telva_minor_body *telva_minor_from_elements(const telva_minor_elements *el, int options,
                                                      telva_context *ctx, int *status);

/* A body from a state at an epoch.
 *   epoch_tdb  TDB Julian date of the state
 *   pos, vel   position (AU) and velocity (AU/day)
 *   ecliptic   0: ICRF axes; 1: the ecliptic and equinox of J2000.0
 *   barycentric 0: relative to the Sun's centre; 1: to the solar-system barycentre (the
 *              Sun's barycentric state at the epoch is taken from the ephemeris)
 *   name       the body's name (NULL counts as "")
 *   options, ctx, status  as telva_minor_from_elements
 * The body has no magnitude parameters (H, G, M1, K1 NaN). */
TELVA_API telva_minor_body *telva_minor_from_state(double epoch_tdb, const double *pos,
                                                   const double *vel, int ecliptic,
                                                   int barycentric, const char *name, int options,
                                                   telva_context *ctx, int *status);

/* Frees a body (NULL is ignored).  A registered body lives on until it is unregistered. */
TELVA_API void telva_minor_free(telva_minor_body *b);

/* The body's elements as given (from a state: the osculating elements at its epoch). */
TELVA_API void telva_minor_elements_of(const telva_minor_body *b, telva_minor_elements *out);

/* Heliocentric position (AU) and velocity (AU/day) in ICRF axes at tdb (TDB Julian date).
 * Returns a TELVA_MINOR_* status; pos and vel are written only on success. */
TELVA_API int telva_minor_state(telva_minor_body *b, double tdb, double *pos, double *vel);

/* The span of dates integrated and kept so far (first == last == epoch before any request;
 * a two-body body keeps nothing and gives its epoch twice). */
TELVA_API void telva_minor_kept_span(telva_minor_body *b, double *first, double *last);

/* Registers a body for the minor-planet hook under number and name (a body record made
 * with set_body(1, number, name, ...) then names it).  Number 0 registers by name alone;
 * names compare without regard to case.  A body registered again under the same key
 * replaces the earlier one.  The registry holds its own reference to b: b may be freed
 * afterwards.  Returns 0, or TELVA_MINOR_BAD_ARGUMENT for a null body. */
TELVA_API int telva_minor_register(telva_minor_body *b, short number, const char *name);

/* Removes one registration (number and name as registered); returns 0, or 9 if none. */
TELVA_API int telva_minor_unregister(short number, const char *name);

/* Removes every registration. */
TELVA_API void telva_minor_clear(void);

/* What readeph uses: the registered body a record names (number first, then the name), or
 * NULL.  The pointer stays valid until that body is unregistered. */
TELVA_API telva_minor_body *telva_minor_find(short number, const char *name);

/* --- Element files ----------------------------------------------------------------------- */

/* Formats of an element file. */
#define TELVA_MINOR_FORMAT_AUTO 0    /* told from the first line that is not blank */
#define TELVA_MINOR_FORMAT_MPCORB 1  /* the MPC's one-line orbits (MPCORB.DAT) */
#define TELVA_MINOR_FORMAT_MPC_COMET 2 /* the MPC's comet elements (CometEls.txt) */
#define TELVA_MINOR_FORMAT_SBDB_JSON 3 /* JPL small-body database query output (JSON) */
#define TELVA_MINOR_FORMAT_SBDB_CSV 4  /* JPL small-body database CSV export, with a header */

/* A line that was skipped. */
typedef struct {
    long line;         /* 1-based line number (for JSON: the row number of "data", 1-based) */
    char reason[120];  /* why it was refused */
} telva_minor_bad_line;

/* What an element file gave. */
typedef struct {
    size_t n;                   /* elements read */
    telva_minor_elements *elements;
    size_t n_bad;               /* lines skipped */
    telva_minor_bad_line *bad;
} telva_minor_file;

/* Reads an element file (a regular file of at most 256 MiB).
 *   path    the file
 *   format  TELVA_MINOR_FORMAT_*
 *   out     out: the elements and the refused lines; release with telva_minor_file_free
 * Returns 0, TELVA_MINOR_BAD_ARGUMENT (null pointers, an unknown format, a format that
 * cannot be told), TELVA_MINOR_NO_MEMORY, or -errno when the file cannot be opened or read. */
TELVA_API int telva_minor_read_file(const char *path, int format, telva_minor_file *out);

/* The same for text in memory (len bytes, not necessarily zero-terminated). */
TELVA_API int telva_minor_read_text(const char *text, size_t len, int format,
                                    telva_minor_file *out);

/* The path of the bundled element set (minor_bodies.json: bright asteroids and periodic
 * comets, JPL's elements) in the first data folder that has it (telva_data.h: the build
 * tree's, the installed one), written into buf (size bytes, zero-terminated).  Returns 0, or
 * -1 when none has it or buf is too small. */
TELVA_API int telva_minor_bundled_path(char *buf, size_t size);

/* Releases what telva_minor_read_file gave (and zeroes the record). */
TELVA_API void telva_minor_file_free(telva_minor_file *f);

/* --- Places ----------------------------------------------------------------------------- */

/* Places of n bodies at one date, each as the scalar function of the kind gives it (element
 * i is bit-identical to that function on a fresh clone of ctx).
 *   ctx, kind, tjd (TT), earth (NULL: the Earth), deltat, site  as telva_star_places
 *   n, objects   body records (set_body), minor or major
 *   ra, dec, dis out: hours, degrees, AU
 *   status       out: the scalar statuses (may be NULL)
 *   threads      worker threads, 0 for all cores
 * Returns the number of failed elements, or a negative TELVA_BATCH_* code. */
TELVA_API long telva_bodies_places(telva_context *ctx, int kind, double tjd, const body *earth,
                                   double deltat, const site_info *site, size_t n,
                                   const body *objects, double *ra, double *dec, double *dis,
                                   short *status, int threads);

/* Visual magnitude, phase angle and elongation of a body as seen from the Earth's centre.
 *   tjd        TT Julian date
 *   object     the body record (a registered minor body for the magnitude; any body for the
 *              angles)
 *   mag        out: asteroids H + 5 log10(r delta) - 2.5 log10((1-G) phi1 + G phi2) (the IAU
 *              H, G system); comets M1 + 5 log10(delta) + K1 log10(r); NaN when the body has
 *              no magnitude parameters
 *   phase      out: Sun-body-Earth angle, degrees
 *   elongation out: Sun-Earth-body angle, degrees
 *   r, delta   out: heliocentric and geocentric distance, AU (the body at the emission date)
 * Returns 0 or the status app_planet would give (outputs 0 then). */
TELVA_API short telva_minor_photometry_r(telva_context *ctx, double tjd, const body *object,
                                         double *mag, double *phase, double *elongation,
                                         double *r, double *delta);

#ifdef __cplusplus
}
#endif

#endif /* TELVA_MINOR_H */
