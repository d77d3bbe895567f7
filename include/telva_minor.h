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

/* --- Fields: which bodies are in an exposure -------------------------------------------- */

/* A field index: for a window of dates, every body's heliocentric place as Chebyshev series
 * (12 terms a component, segments halved until they meet the body's own states within 0.75 m,
 * over the window and a day beyond each end for light time), and per time slice a cone for
 * every body that holds each direction it can be seen in from anywhere on the Earth during
 * the slice, with a grid of the sky over the cones.  Immutable once made: any number of
 * threads may query one index at once. */
typedef struct telva_minor_field_index telva_minor_field_index;

/* Statuses of the index's file beside TELVA_MINOR_*. */
#define TELVA_MINOR_FIELD_BAD_FILE 10    /* not an index file, cut short, or its content is damaged */
#define TELVA_MINOR_FIELD_VERSION 11     /* an index file of another version */
#define TELVA_MINOR_FIELD_BYTE_ORDER 12  /* an index file of the other byte order */
#define TELVA_MINOR_FIELD_OUTSIDE 13     /* an exposure outside the index's window */

/* How an index is made (a zeroed record takes the defaults). */
typedef struct {
    double slice_days;  /* length of a time slice of the sky index (0: 1 day) */
    double cell_deg;    /* cells of the sky grid, degrees (0: 2) */
} telva_minor_field_options;

/* A body the build refused. */
typedef struct {
    size_t index;       /* in the list given */
    int status;         /* TELVA_MINOR_* */
    char reason[160];   /* why, in words */
} telva_minor_field_reject;

/* The index of n bodies given by their elements over [t0_tdb, t1_tdb] (TDB Julian dates):
 * each body made as telva_minor_from_elements(el + i, body_options, a clone of ctx) does,
 * integrated, fitted and freed on the batch's workers (threads 0: the batch's policy), so the
 * memory is that of the index and of one integration a worker.  A body whose orbit cannot be
 * had over the span is left out and listed (telva_minor_field_rejects).  NULL with *status
 * TELVA_MINOR_BAD_ARGUMENT (null pointers, dates not finite or t0 >= t1, options out of
 * range), TELVA_MINOR_OUT_OF_RANGE (the window leaves ctx's ephemeris) or
 * TELVA_MINOR_NO_MEMORY. */
TELVA_API telva_minor_field_index *telva_minor_field_build(telva_context *ctx, const telva_minor_elements *el,
                                                           size_t n, int body_options, double t0_tdb,
                                                           double t1_tdb, const telva_minor_field_options *options,
                                                           int threads, int *status);

/* The same from bodies already made (from elements, states or SPK kernels: telva_minor_from_spk). */
TELVA_API telva_minor_field_index *telva_minor_field_build_bodies(telva_context *ctx,
                                                                  telva_minor_body *const *bodies, size_t n,
                                                                  double t0_tdb, double t1_tdb,
                                                                  const telva_minor_field_options *options,
                                                                  int threads, int *status);

/* One index of the bodies of n indexes of one window, slices and cells (built over parts of a
 * catalogue), in the order of the parts; their rejects are kept, with the indexes counted
 * through the parts' lists in turn.  NULL with *status TELVA_MINOR_BAD_ARGUMENT (another
 * window, slice or cell) or TELVA_MINOR_NO_MEMORY. */
TELVA_API telva_minor_field_index *telva_minor_field_merge(const telva_minor_field_index *const *parts, size_t n,
                                                           int threads, int *status);

/* Writes the index (not its rejects) through a temporary file beside path, renamed into place
 * when complete.  Returns 0, or -errno with the reason in why (may be NULL). */
TELVA_API int telva_minor_field_write(const telva_minor_field_index *idx, const char *path, char *why,
                                      size_t why_size);

/* Reads an index file (its grids made on threads workers).  NULL with *status -errno (the
 * file cannot be opened or read), TELVA_MINOR_FIELD_BAD_FILE, TELVA_MINOR_FIELD_VERSION,
 * TELVA_MINOR_FIELD_BYTE_ORDER or TELVA_MINOR_NO_MEMORY, and the reason in why. */
TELVA_API telva_minor_field_index *telva_minor_field_read(const char *path, int threads, int *status, char *why,
                                                          size_t why_size);

TELVA_API void telva_minor_field_free(telva_minor_field_index *idx);

/* Bodies kept, the window (TDB), the slice (days) and the cell (degrees). */
TELVA_API size_t telva_minor_field_count(const telva_minor_field_index *idx);
TELVA_API void telva_minor_field_window(const telva_minor_field_index *idx, double *t0_tdb, double *t1_tdb,
                                        double *slice_days, double *cell_deg);
/* The elements of body i; 0, or TELVA_MINOR_BAD_ARGUMENT (i out of range). */
TELVA_API int telva_minor_field_elements(const telva_minor_field_index *idx, size_t i, telva_minor_elements *out);
/* A body whose states are those of the index's body i (a handle as any, freed with
 * telva_minor_free), or NULL. */
TELVA_API telva_minor_body *telva_minor_field_body(const telva_minor_field_index *idx, size_t i);
/* The rejects of the build: their count, and the i-th (0, or TELVA_MINOR_BAD_ARGUMENT). */
TELVA_API size_t telva_minor_field_reject_count(const telva_minor_field_index *idx);
TELVA_API int telva_minor_field_reject_get(const telva_minor_field_index *idx, size_t i,
                                           telva_minor_field_reject *out);

/* An exposure: the field's centre and radius at a mid-exposure date, and its length. */
typedef struct {
    double tt;          /* the middle of the exposure, TT Julian date */
    double ra, dec;     /* centre: hours, degrees (ICRS axes, as TELVA_PLACE_ASTROMETRIC's) */
    double radius;      /* degrees */
    double duration;    /* seconds (0: an instant) */
} telva_minor_field_exposure;

/* A body in an exposure. */
typedef struct {
    size_t exposure;    /* its index in the list given */
    size_t body;        /* the body's index in the index */
    double ra, dec;     /* hours, degrees: its place at the exposure's middle, astrometric seen
                           from the site (TELVA_PLACE_TOPO_ASTROMETRIC) or from the Earth's centre
                           (TELVA_PLACE_ASTROMETRIC) */
    double distance;    /* AU, from the observer */
    double magnitude;   /* visual, as telva_minor_photometry_r (NaN: no magnitude parameters) */
    double rate;        /* of its motion on the sky, arcseconds per hour */
    double angle;       /* direction of the motion, degrees from north through east */
    double separation;  /* from the field's centre at the middle, degrees */
    double closest;     /* the least separation over the exposure, degrees (<= radius) */
} telva_minor_field_hit;

typedef struct telva_minor_field_hits telva_minor_field_hits;

/* Every body of the index inside each of m exposures, seen from site (NULL: the Earth's
 * centre; deltat TT - UT1 in seconds for a site): a body is inside when its track over the
 * exposure (its places at the start, the middle and the end, joined by arcs) comes within the
 * radius; each place is the place chain's for the body (the model of ctx), its magnitude that
 * of telva_minor_photometry_r, its rate and direction from its places 30 s either side of the
 * middle.  With mag_limit finite, a body fainter than it is left out (one without magnitude
 * parameters is kept).  The exposures are shared among the batch's workers (threads 0: its
 * policy).  Hits come by exposure, then by body.  NULL with *status TELVA_MINOR_BAD_ARGUMENT or
 * TELVA_MINOR_NO_MEMORY; *status 0 otherwise, and each exposure's own status (0,
 * TELVA_MINOR_FIELD_OUTSIDE, TELVA_MINOR_BAD_ARGUMENT for a radius not in (0, 90] or values not
 * finite, or that of a failed place) in exposure_status (m of them; may be NULL). */
TELVA_API telva_minor_field_hits *telva_minor_in_field(telva_context *ctx, const telva_minor_field_index *idx,
                                                       size_t m, const telva_minor_field_exposure *exposures,
                                                       const site_info *site, double deltat, double mag_limit,
                                                       int threads, int *exposure_status, int *status);
/* A field given as a convex spherical polygon: n corners (3 .. TELVA_MINOR_FIELD_CORNERS) in
 * either order, joined by arcs of great circle, ICRS axes as an exposure's centre. */
#define TELVA_MINOR_FIELD_CORNERS 16
typedef struct {
    size_t n;                                  /* corners (0: the exposure's circle) */
    double ra[TELVA_MINOR_FIELD_CORNERS];      /* hours */
    double dec[TELVA_MINOR_FIELD_CORNERS];     /* degrees */
} telva_minor_field_polygon;

/* telva_minor_in_field with the field of exposure k the polygon polygons[k] (m of them; NULL,
 * or a polygon of no corners: the exposure's circle) in place of its centre and radius: the
 * cells and cones are those of the polygon's bounding circle (centred on the mean of its
 * corners), and a body is inside when its track (the same three places joined by arcs) meets
 * the polygon; 'separation' and 'closest' are from that centre.  An exposure's status is
 * TELVA_MINOR_BAD_ARGUMENT for a polygon of fewer than 3 or more than
 * TELVA_MINOR_FIELD_CORNERS corners, corners not finite or off the sphere, two corners
 * together or three on one great circle, a polygon not convex (or crossing itself), or one
 * with a corner more than 90 degrees from the centre. */
TELVA_API telva_minor_field_hits *telva_minor_in_field_polygons(telva_context *ctx,
                                                                const telva_minor_field_index *idx, size_t m,
                                                                const telva_minor_field_exposure *exposures,
                                                                const telva_minor_field_polygon *polygons,
                                                                const site_info *site, double deltat,
                                                                double mag_limit, int threads,
                                                                int *exposure_status, int *status);
TELVA_API size_t telva_minor_field_hits_count(const telva_minor_field_hits *h);
/* The i-th hit; 0, or TELVA_MINOR_BAD_ARGUMENT. */
TELVA_API int telva_minor_field_hits_get(const telva_minor_field_hits *h, size_t i, telva_minor_field_hit *out);
TELVA_API void telva_minor_field_hits_free(telva_minor_field_hits *h);

#ifdef __cplusplus
}
#endif

#endif /* TELVA_MINOR_H */
