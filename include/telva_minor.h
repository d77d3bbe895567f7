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
#define TELVA_MINOR_INSIDE_BODY 6   /* perturbed: the state lies inside a body that pulls on
                                       it (the Sun, a planet, the Moon, Pluto, or Ceres, Pallas
                                       or Vesta with TELVA_MINOR_BIG_THREE), at the epoch (the
                                       body is refused when its file is known) or on the way */
#define TELVA_MINOR_NOT_REGISTERED 9 /* readeph's code for a body no one registered */

/* The words for a status above ("a date or the epoch lies outside the ephemeris file");
 * never NULL ("unknown status" for other codes).  The place functions give 20 + these. */
TELVA_API const char *telva_minor_status_text(int status);

/* Options of a new body. */
#define TELVA_MINOR_TWO_BODY 0     /* the Kepler orbit about the Sun alone */
#define TELVA_MINOR_PERTURBED 1    /* integrated with the planets, the Moon, Pluto and the Sun's
                                      post-Newtonian term */
#define TELVA_MINOR_BIG_THREE 2    /* added to TELVA_MINOR_PERTURBED: Ceres, Pallas and Vesta
                                      as perturbers (their two-body orbits, DE405 masses) */

/* Every body that pulls is felt at every step, the Sun always, except the minor body itself:
 * an asteroid (is_comet 0) numbered 1, 2 or 4 is Ceres, Pallas or Vesta and does not feel
 * that one of the three, and one numbered 134340 is Pluto and does not feel the ephemeris's
 * Pluto.  A body is recognised by its number alone: without one (number 0, or a comet) it
 * feels them all, so a state of Ceres given without its number feels Ceres's two-body orbit
 * as a second body. */

/* A body from elements.
 *   el       the elements (copied)
 *   options  TELVA_MINOR_TWO_BODY, or TELVA_MINOR_PERTURBED with TELVA_MINOR_BIG_THREE or'ed in
 *   ctx      whose ephemeris a perturbed body integrates on (NULL: the file of the default
 *            contexts, taken at the first date asked)
 *   status   out: a TELVA_MINOR_* status (may be NULL)
 * Returns the body, or NULL with the status set (TELVA_MINOR_INSIDE_BODY: perturbed, with a
 * ctx, and the state at the epoch inside a body that pulls; without a ctx the same is the
 * status of the first date asked). */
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

/* The same with the body's minor-planet number (0 for none), which names it as one of the
 * perturbers (see TELVA_MINOR_BIG_THREE above); telva_minor_from_state is this with 0. */
TELVA_API telva_minor_body *telva_minor_from_numbered_state(double epoch_tdb, const double *pos,
                                                            const double *vel, int ecliptic,
                                                            int barycentric, const char *name,
                                                            long number, int options,
                                                            telva_context *ctx, int *status);

/* Frees a handle (NULL is ignored).  The body and its integrated orbit go with the last
 * handle: a registered body lives on until it is unregistered; a body record
 * (telva_minor_body_record) keeps nothing alive. */
TELVA_API void telva_minor_free(telva_minor_body *b);

/* The body's elements as given (from a state: the osculating elements at its epoch). */
TELVA_API void telva_minor_elements_of(const telva_minor_body *b, telva_minor_elements *out);

/* Heliocentric position (AU) and velocity (AU/day) in ICRF axes at tdb (TDB Julian date).
 * Returns a TELVA_MINOR_* status; pos and vel are written only on success. */
TELVA_API int telva_minor_state(telva_minor_body *b, double tdb, double *pos, double *vel);

/* Why b gave status (a TELVA_MINOR_* status of telva_minor_state at tdb, TDB Julian date),
 * in words that name the body: "1927 LA: its epoch 1927-06-13 lies before the file's first
 * date 1959-12-10", "near: its state at the epoch 2000-01-01 lies 1,000 km from the Earth's
 * centre, inside its radius of 6,378 km".  Written into buf (size bytes, zero-terminated,
 * cut to fit); returns the length of the whole text, as snprintf.  A null b gives the words
 * of telva_minor_status_text. */
TELVA_API int telva_minor_explain(telva_minor_body *b, double tdb, int status, char *buf,
                                  size_t size);

/* The span of dates integrated and kept so far (first == last == epoch before any request;
 * a two-body body keeps nothing and gives its epoch twice). */
TELVA_API void telva_minor_kept_span(telva_minor_body *b, double *first, double *last);

/* Registers a body for the minor-planet hook under number and name (a body record made
 * with set_body(1, number, name, ...) then names it).  Number 0 registers by name alone;
 * names compare without regard to case; a name may not start with the byte 0x1b (the mark
 * of telva_minor_body_record's names: TELVA_MINOR_BAD_ARGUMENT).  A body registered again under the same key
 * replaces the earlier one.  The registry holds its own reference to b: b may be freed
 * afterwards.  Returns 0, or TELVA_MINOR_BAD_ARGUMENT for a null body. */
TELVA_API int telva_minor_register(telva_minor_body *b, short number, const char *name);

/* A body record (type 1, as set_body makes) that names b itself, for every function that
 * takes a body: ephemeris, the place functions, their _r forms, the batches,
 * telva_minor_photometry_r and rise_transit_set.  Unlike a registration it names this body
 * and no other, whatever its number and name (two bodies of one name keep their own
 * orbits), and it keeps nothing alive: once the last handle of the body is freed, the record
 * names nothing and readeph gives its code 9.  The same handle gives the same record every
 * time.  Returns 0, TELVA_MINOR_BAD_ARGUMENT for a null pointer, or TELVA_MINOR_NO_MEMORY. */
TELVA_API int telva_minor_body_record(telva_minor_body *b, body *out);

/* Removes one registration (number and name as registered); returns 0, or 9 if none. */
TELVA_API int telva_minor_unregister(short number, const char *name);

/* Removes every registration. */
TELVA_API void telva_minor_clear(void);

/* The registered body a record names (number first, then the name), or NULL; the pointer
 * stays valid until that body is unregistered.  For a record of telva_minor_body_record:
 * the handle it was made from while both that handle and the body live, else NULL. */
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

/* Reads an element file: a regular file, plain or gzip-compressed (told from its first two
 * bytes, 1f 8b, whatever its name).  The line formats (MPCORB, MPC comets, SBDB CSV) are read
 * a line at a time, so a file of any size is read in the memory of one line (64 KiB at most:
 * a longer line is refused with its number) besides the elements kept; an SBDB JSON document
 * is read whole, at most 256 MiB of text.  TELVA_MINOR_FORMAT_AUTO tells the format from the
 * first 1000 lines at most.
 *   path    the file
 *   format  TELVA_MINOR_FORMAT_*
 *   out     out: the elements and the refused lines; release with telva_minor_file_free
 * Returns 0, TELVA_MINOR_BAD_ARGUMENT (null pointers, an unknown format, a format that
 * cannot be told), TELVA_MINOR_NO_MEMORY, or -errno when the file cannot be opened or read
 * (-EINVAL: not a regular file; -EIO also for a damaged or cut compressed stream; -EFBIG: a
 * JSON document over 256 MiB). */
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

/* --- SPK kernels ------------------------------------------------------------------------ */

/* Centres of a written kernel's segments (NAIF ids). */
#define TELVA_MINOR_SPK_SUN 10         /* heliocentric states */
#define TELVA_MINOR_SPK_BARYCENTRE 0   /* about the solar-system barycentre (the Sun's state
                                          from the file the body integrates on) */

/* The NAIF id a written kernel gives the body at index of its list: an asteroid with a number
 * (is_comet 0, number above 0) 2000000 + number; any other body (a comet, an unnumbered
 * asteroid, a state without a number) 90000001 + index.  0 for a null body. */
TELVA_API long telva_minor_spk_id(const telva_minor_body *b, size_t index);

/* Writes the orbits of n bodies over [t0_tdb, t1_tdb] (TDB Julian dates) as a NAIF SPK kernel:
 * one segment per body of type 3 (Chebyshev series of the position and of the velocity, each
 * from the body's own states: the file keeps the integrated velocities rather than the
 * derivative of the positions), ICRF axes (frame J2000), km and km/s with the AU of the
 * body's ephemeris file, about centre (TELVA_MINOR_SPK_SUN or TELVA_MINOR_SPK_BARYCENTRE),
 * target telva_minor_spk_id(bodies[i], i), the body's name as the segment's name (40 bytes
 * at most).  Each body's records are of one length, halved until the series meet the body's
 * states within 10 cm and 10 micrometres/s half-way between the fitting nodes.  The file is
 * written through a temporary file beside path and renamed into place when complete; on any
 * failure nothing is left and an existing file is kept.
 *   why, why_size  out: the reason of a failure in words, naming the body or the path
 *                  (may be NULL)
 * Returns 0; TELVA_MINOR_BAD_ARGUMENT (a null pointer, n 0, dates not finite or t0_tdb >=
 * t1_tdb, another centre, two bodies of one id); a status of telva_minor_state for the first
 * body and date that has no state (TELVA_MINOR_OUT_OF_RANGE: the span leaves the body's
 * ephemeris file); TELVA_MINOR_INTEGRATION also when the series cannot meet the tolerances
 * in records of 10 minutes; TELVA_MINOR_NO_MEMORY; or -errno when the file cannot be
 * written. */
TELVA_API int telva_minor_write_spk(const char *path, telva_minor_body *const *bodies, size_t n,
                                    double t0_tdb, double t1_tdb, int centre, char *why,
                                    size_t why_size);

/* A body whose orbit is read from an SPK kernel instead of integrated: the segments (types 2
 * and 3, ICRF axes) of NAIF id target, about the Sun (centre 10) or the barycentre (0; the
 * Sun's state then taken away with the ephemeris of ctx, NULL the default contexts'), as a
 * kernel of telva_minor_write_spk or another maker's has them.  Its states are heliocentric
 * ICRF as every body's, in AU with the AU of DE405 (a kernel carries none); a date outside
 * the target's segments (and, about the barycentre, the ephemeris) gives
 * TELVA_MINOR_OUT_OF_RANGE.  Its elements are the osculating ones at the middle of that span.
 *   path    the kernel
 *   target  the NAIF id (telva_minor_spk_id of the body written)
 *   name    the body's name (NULL or "": the id in digits)
 *   number  its minor-planet number (0 for none); H, G its magnitude parameters (NaN unknown)
 *   status  out: 0; TELVA_MINOR_NO_EPHEMERIS (the kernel cannot be read, or no ephemeris for
 *           the Sun); TELVA_MINOR_BAD_ARGUMENT (a null path, a target the kernel lacks, or
 *           one about another centre); TELVA_MINOR_OUT_OF_RANGE; TELVA_MINOR_NO_MEMORY
 * The body is registered, recorded and freed as any other. */
TELVA_API telva_minor_body *telva_minor_from_spk(const char *path, long target, const char *name, long number,
                                                 double H, double G, telva_context *ctx, int *status);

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
