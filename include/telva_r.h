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

#ifdef __cplusplus
}
#endif

#endif /* TELVA_R_H */
