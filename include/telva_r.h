/*
 * telva_r.h - the reentrant C interface of the telvac library.
 *
 * Every function of telva.h that keeps or reads state (the ephemeris file and its held
 * record, the kept Earth state, the kept nutation, the pole offsets, the kept rotations of
 * the place chains) has a form here with the suffix _r that takes a context as its first
 * argument.  A context owns a reference to an opened ephemeris, its own pole offsets and
 * its own one-entry caches; its results are bit-identical to those of the unsuffixed
 * function called with the same inputs and the same history of calls.
 *
 * Rules:
 *   - a context is used by one thread at a time; contexts on different threads need no lock;
 *   - several contexts may share one ephemeris file (telva_context_clone): the file is opened
 *     once and read with positioned reads, so neither threads nor forked processes disturb
 *     one another;
 *   - the unsuffixed functions of telva.h use a default context of the calling thread; those
 *     contexts follow the process-wide settings of telva.h (the setEphemeris name, the file
 *     loaded for them, the cel_pole offsets), while a context made here has its own opened
 *     file (shared with its clones) and its own offsets (0 when new, the original's when
 *     cloned);
 *   - a context never writes the exported header copies (ss, jplau, em_ratio, buffer, ipt,
 *     lpt) of telva.h: they describe the default contexts' file;
 *   - the loader's messages of telva.h are printed by telva_context_new as by
 *     Initialize_Ephemeris.
 */
#ifndef TELVA_R_H
#define TELVA_R_H

#include <stddef.h>

#include "telva.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An opaque context: ephemeris reference, pole offsets, caches. */
typedef struct telva_context telva_context;

/* ---------------------------------------------------------------------------------------
 * Contexts
 * ------------------------------------------------------------------------------------- */

/* A new context on the ephemeris file ephemeris_path (NULL: the file a first request of telva.h
 * would open now, that is the setEphemeris name, else the default search).  The file is opened
 * at once; a file that cannot be used leaves the context without an ephemeris
 * (telva_context_ephemeris_status says why, and its ephemeris requests fail with
 * TELVA_EPH_NOT_LOADED).  Its caches are empty and it holds the file's first data record, as
 * after a load; pole offsets 0.  Returns NULL only when memory runs out. */
TELVA_API telva_context *telva_context_new(const char *ephemeris_path);

/* A new context without an ephemeris, for the functions that read none (equ2hor_r,
 * telva_horizon): no file is opened and nothing is printed; its ephemeris requests fail with
 * TELVA_EPH_NOT_LOADED and telva_context_ephemeris_status gives TELVA_EPH_LOAD_OPEN_OR_DENUM.
 * Pole offsets 0.  Returns NULL only when memory runs out. */
TELVA_API telva_context *telva_context_new_without_ephemeris(void);

/* A new context on the same opened ephemeris as ctx (not reopened, no file access), with ctx's
 * pole offsets, empty caches and the file's first data record held, as telva_context_new gives.
 * Returns NULL for a null ctx or when memory runs out. */
TELVA_API telva_context *telva_context_clone(const telva_context *ctx);

/* Frees a context (NULL is ignored).  The ephemeris file closes with its last context. */
TELVA_API void telva_context_free(telva_context *ctx);

/* The one reset of a context: drops every kept value (Earth state, nutation, rotations,
 * observer terms, held record); the ephemeris and the pole offsets stay.  Afterwards the
 * context computes as a new one on its file does, except that the first request reads its
 * record from the file.  NULL is ignored. */
TELVA_API void telva_context_reset(telva_context *ctx);

/* The loader status of the context's ephemeris (see Initialize_Ephemeris): 0 when usable, 1
 * also for a file of another ephemeris number (used all the same, as by telva.h). */
TELVA_API int telva_context_ephemeris_status(const telva_context *ctx);

/* The first and last TDB Julian dates the context's ephemeris covers.  Returns 0, or
 * TELVA_EPH_NOT_LOADED with both set to 0. */
TELVA_API int telva_context_span(const telva_context *ctx, double *first, double *last);

/* ---------------------------------------------------------------------------------------
 * Reentrant forms: arguments, results and statuses as the unsuffixed functions of telva.h,
 * with the context's kept values, file and pole offsets in place of the default context's.
 * ctx must not be NULL.
 * ------------------------------------------------------------------------------------- */

TELVA_API void earthtilt_r(telva_context *ctx, double tjd, double *mobl, double *tobl,
                           double *eq, double *dpsi, double *deps);
TELVA_API void cel_pole_r(telva_context *ctx, double del_dpsi, double del_deps);
TELVA_API short nutate_r(telva_context *ctx, double tjd, short fn, const double *pos,
                         double *pos2);
TELVA_API void pnsw_r(telva_context *ctx, double tjd, double gast, double x, double y,
                      const double *vece, double *vecs);

TELVA_API short get_earth_r(telva_context *ctx, double tjd, const body *earth, double *tdb,
                            double *bary_earthp, double *bary_earthv, double *helio_earthp,
                            double *helio_earthv);

TELVA_API short app_star_r(telva_context *ctx, double tjd, const body *earth,
                           const cat_entry *star, double *ra, double *dec);
TELVA_API short virtual_star_r(telva_context *ctx, double tjd, const body *earth,
                               const cat_entry *star, double *ra, double *dec);
TELVA_API short astro_star_r(telva_context *ctx, double tjd, const body *earth,
                             const cat_entry *star, double *ra, double *dec);
TELVA_API short topo_star_r(telva_context *ctx, double tjd, const body *earth, double deltat,
                            const cat_entry *star, const site_info *location, double *ra,
                            double *dec);
TELVA_API short local_star_r(telva_context *ctx, double tjd, const body *earth, double deltat,
                             const cat_entry *star, const site_info *location, double *ra,
                             double *dec);
TELVA_API short mean_star_r(telva_context *ctx, double tjd, const body *earth, double ra,
                            double dec, double *mra, double *mdec);

TELVA_API short app_planet_r(telva_context *ctx, double tjd, const body *ss_object,
                             const body *earth, double *ra, double *dec, double *dis);
TELVA_API short topo_planet_r(telva_context *ctx, double tjd, const body *ss_object,
                              const body *earth, double deltat, const site_info *location,
                              double *ra, double *dec, double *dis);
TELVA_API short virtual_planet_r(telva_context *ctx, double tjd, const body *ss_object,
                                 const body *earth, double *ra, double *dec, double *dis);
TELVA_API short local_planet_r(telva_context *ctx, double tjd, const body *ss_object,
                               const body *earth, double deltat, const site_info *location,
                               double *ra, double *dec, double *dis);
TELVA_API short astro_planet_r(telva_context *ctx, double tjd, const body *ss_object,
                               const body *earth, double *ra, double *dec, double *dis);

TELVA_API void equ2hor_r(telva_context *ctx, double tjd, double deltat, double x, double y,
                         const site_info *location, double ra, double dec, short ref_option,
                         double *zd, double *az, double *rar, double *decr);

TELVA_API int jpleph_r(telva_context *ctx, double jdt, int targ, int cent, double *pos,
                       double *vel);
TELVA_API short solarsystem_r(telva_context *ctx, double tjd, short body, short origin,
                              double *pos, double *vel);
TELVA_API short ephemeris_r(telva_context *ctx, double tjd, const body *cel_obj, short origin,
                            double *pos, double *vel);

/* =======================================================================================
 * Batches: places of many stars, of one body at many dates, horizon coordinates of many
 * places, with the work split over threads the call starts and joins before it returns.
 *
 * Element i of every batch is bit-identical to the scalar _r function called for the same
 * inputs on a fresh context made from ctx (telva_context_clone), whatever the batch size,
 * the thread count or the order of the elements: each worker thread computes on its own
 * clone of ctx, and drops that clone's kept values (Earth state, nutation, rotations,
 * observer terms) before an element whose date, TT - UT1 or site is not bit-equal to those
 * of the element it computed before.  A batch at one date so computes the date's frame once
 * per thread.  The held ephemeris record is kept from one element to the next except for
 * elements within a day of a record boundary, where it is dropped as well: a date exactly on
 * a boundary is then answered from the record a fresh context takes.
 *
 * ctx itself is only read (cloned): its caches and held record are neither used nor
 * changed.  A batch may run while other threads use other contexts; ctx must not be used
 * by another thread during the call.
 *
 * threads: the number of worker threads, the calling thread one of them; never more than
 * pieces of work to share.  0 takes up to telva_batch_threads() of them, only as many as the
 * batch's work pays for (a short batch runs on the calling thread alone, so that 0 is never
 * slower than 1), and only the cores that the workers of other calls running at the same
 * time leave free.  A count above the cores the process may run on (its CPU affinity) is
 * capped there.  A negative value is refused.  The workers do not outlive the call: no
 * thread spins or waits between calls, and the caller's OpenMP runtime is not used.
 * ===================================================================================== */

/* The kinds of place a batch computes: the chains of the scalar functions named. */
#define TELVA_PLACE_ASTROMETRIC 0 /* astro_star, astro_planet: J2000.0 mean equator */
#define TELVA_PLACE_VIRTUAL 1     /* virtual_star, virtual_planet: J2000.0 mean equator */
#define TELVA_PLACE_APPARENT 2    /* app_star, app_planet: true equator and equinox of date */
#define TELVA_PLACE_TOPOCENTRIC 3 /* topo_star, topo_planet: true equator and equinox of date,
                                     for a site */
#define TELVA_PLACE_LOCAL 4       /* local_star, local_planet: J2000.0 mean equator, for a
                                     site */

/* What a batch function returns: the number of elements whose status is not 0 (0 when all
 * succeeded), or one of these negative codes, with nothing written. */
#define TELVA_BATCH_BAD_ARGUMENT (-1) /* a null context, or a null array a batch of n > 0
                                         elements needs */
#define TELVA_BATCH_BAD_KIND (-2)     /* kind not one of TELVA_PLACE_* */
#define TELVA_BATCH_NO_SITE (-3)      /* a topocentric or local kind with no site */
#define TELVA_BATCH_BAD_THREADS (-4)  /* a negative thread count */
#define TELVA_BATCH_NO_MEMORY (-5)    /* a worker context could not be made */
#define TELVA_BATCH_TOO_MANY (-6)     /* n larger than the arrays of a process can hold: n
                                         cat_entry records, n doubles, or a column's n
                                         elements at its stride beyond PTRDIFF_MAX bytes */

/* A column of n doubles read with a stride: element i is data[i * stride] (stride in
 * doubles, not bytes); stride 0 gives data[0] to every element (a broadcast scalar).  A
 * column whose data is NULL reads as 0 for every element (for the optional star columns). */
typedef struct {
    const double *data;
    ptrdiff_t stride;
} telva_column;

/* A star catalog as columns, in the units of cat_entry. */
typedef struct {
    telva_column ra;       /* hours, mean equator and equinox of J2000.0 */
    telva_column dec;      /* degrees */
    telva_column pm_ra;    /* seconds of time per Julian century (NULL data: 0) */
    telva_column pm_dec;   /* arcseconds per Julian century (NULL data: 0) */
    telva_column parallax; /* arcseconds (NULL data: 0, i.e. 1e-7 arcseconds) */
    telva_column rv;       /* radial velocity, km/s, positive receding (NULL data: 0) */
} telva_star_columns;

/* The thread count that threads = 0 stands for: the cores this process may run on (its CPU
 * affinity), or OMP_NUM_THREADS when that is set and smaller.  At least 1. */
TELVA_API int telva_batch_threads(void);

/* Places of n catalog entries at one date.
 *   ctx       context to clone for the workers (its ephemeris and pole offsets)
 *   kind      TELVA_PLACE_*
 *   tjd       TT Julian date
 *   earth     the home body as for app_star (NULL: the Earth, set_body(0, 3, "Earth"))
 *   deltat    TT - UT1, seconds (read by the topocentric and local kinds only)
 *   site      the observer (topocentric and local kinds only; may be NULL otherwise)
 *   n, stars  the entries (catalog texts are not read)
 *   ra, dec   out: n places, hours and degrees, as the scalar function of the kind gives them
 *   status    out: n statuses of the scalar function (0 success; the outputs of a failed
 *             element are 0); may be NULL: every element's status is computed all the same,
 *             and the return value counts the failed ones either way
 *   threads   worker threads, 0 for all cores
 * Returns the number of failed elements, or a negative TELVA_BATCH_* code. */
TELVA_API long telva_star_places(telva_context *ctx, int kind, double tjd, const body *earth,
                                 double deltat, const site_info *site, size_t n,
                                 const cat_entry *stars, double *ra, double *dec,
                                 short *status, int threads);

/* The same for a catalog in columns, each element at its own TT date and TT - UT1 (columns,
 * so a scalar is broadcast with stride 0).  Element i is the scalar function of the kind on
 * the entry make_cat_entry("", "", 0, ra[i], dec[i], pm_ra[i], pm_dec[i], parallax[i],
 * rv[i]) at tjd[i], deltat[i].  deltat may have NULL data for the kinds that do not read
 * it. */
TELVA_API long telva_star_places_columns(telva_context *ctx, int kind, telva_column tjd,
                                         const body *earth, telva_column deltat,
                                         const site_info *site, size_t n,
                                         const telva_star_columns *stars, double *ra,
                                         double *dec, short *status, int threads);

/* Places of one solar-system body at n dates.
 *   object         the body, as for app_planet (a set_body record)
 *   tjd            column of TT Julian dates
 *   deltat         column of TT - UT1, seconds (topocentric and local kinds; NULL data
 *                  reads 0)
 *   ra, dec, dis   out: hours, degrees, AU, as app_planet and its kin give them
 *   status         out: the scalar function's statuses; may be NULL
 * Other arguments and the return value as telva_star_places. */
TELVA_API long telva_body_places(telva_context *ctx, int kind, const body *object,
                                 const body *earth, size_t n, telva_column tjd,
                                 telva_column deltat, const site_info *site, double *ra,
                                 double *dec, double *dis, short *status, int threads);

/* Horizon coordinates of n topocentric places (equ2hor_r element by element).
 *   tjd, deltat         columns of TT Julian dates and TT - UT1 (seconds)
 *   x, y                polar motion, arcseconds, for every element
 *   site                the observer (latitude, longitude, and the weather for refraction)
 *   ra, dec             columns of topocentric places, hours and degrees, true equator and
 *                       equinox of date
 *   ref_option          as equ2hor: 0 none, 1 standard atmosphere, 2 the site's weather
 *   zd, az, rar, decr   out: n values each, as equ2hor gives them (az starts at 0, the value
 *                       left at the zenith and the nadir)
 * equ2hor has no failure, so there is no status: returns 0, or a negative TELVA_BATCH_*
 * code (a null site is TELVA_BATCH_NO_SITE). */
TELVA_API long telva_horizon(telva_context *ctx, size_t n, telva_column tjd,
                             telva_column deltat, double x, double y, const site_info *site,
                             telva_column ra, telva_column dec, short ref_option, double *zd,
                             double *az, double *rar, double *decr, int threads);

#ifdef __cplusplus
}
#endif

#endif /* TELVA_R_H */
