/*
 * telva_model.h - the modern model profile of the telvac library.
 *
 * Beside the chains of telva.h (IAU 1976 precession, IAU 1980 nutation, deflection by the Sun,
 * light time settled on the emission date) the library has a second profile of models:
 *   - IAU 2006 precession and IAU 2000A nutation with the IAU 2006 adjustments, the frame
 *     bias, the CIO locator s and the TIO locator s', the Earth rotation angle and the
 *     Greenwich sidereal time consistent with them;
 *   - deflection of light by the Sun, Jupiter and Saturn, and by the Earth for an observer on
 *     its surface; fully relativistic aberration;
 *   - light time of a solar-system body iterated until the position settles to 1 mm;
 *   - TDB - TT from the ephemeris file's TT - TDB item where the file has one (DE430t and
 *     later), else the full series (787 terms);
 *   - a site on the WGS84 ellipsoid, polar motion 0 in the places (the horizon step takes it).
 * A context computes in one profile at a time (telva_context_set_model): with
 * TELVA_MODEL_IAU2006 its star and planet functions of telva_r.h (app_star_r ... local_planet_r,
 * mean_star_r through app_star_r) and the batches telva_star_places, telva_star_places_columns
 * and telva_body_places give this profile's places, and the batches take the intermediate kinds
 * below as well; arguments, units and statuses as there, the home body the Earth only
 * (TELVA_MODEL_NOT_EARTH otherwise).  Its equ2hor_r and telva_horizon take the topocentric
 * places of this profile (true equator and equinox of date) to the horizon with the Greenwich
 * sidereal time of IAU 2006/2000A (ERA - EO from UT1 and TT in two parts) plus the TIO locator
 * s'; polar motion and refraction as equ2hor applies them.  The functions of telva.h (the default contexts) keep the
 * IAU 1976/1980 profile, as do the other functions of telva_r.h (earthtilt_r, nutate_r, pnsw_r,
 * get_earth_r) whatever the context's model.
 * telva_modern_star_place and telva_modern_body_place give this profile's places for dates of
 * two parts whatever the context's model.
 *
 * Dates come in two parts, tt1 + tt2 = the TT Julian date, so that UT1 = TT - deltat keeps
 * its precision (a single Julian date rounds to 40 microseconds, 0.6 mas of hour angle);
 * any split works, the best is a whole or half day in tt1.
 */
#ifndef TELVA_MODEL_H
#define TELVA_MODEL_H

#include "telva_r.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The model profiles. */
#define TELVA_MODEL_IAU1976 0 /* the chains of telva.h: IAU 1976/1980 (the default) */
#define TELVA_MODEL_IAU2006 1 /* IAU 2006/2000A, CIO based, as described above */

/* Place kinds of the modern profile beside TELVA_PLACE_* of telva_r.h (which it computes as
 * well: astrometric and virtual places in the GCRS axes, apparent and topocentric ones on the
 * true equator and equinox of date, local ones in the GCRS axes for a site). */
#define TELVA_PLACE_INTERMEDIATE 5      /* CIRS right ascension and declination, geocentric */
#define TELVA_PLACE_TOPO_INTERMEDIATE 6 /* CIRS right ascension and declination for a site;
                                           its hour angle from the Earth rotation angle */
/* A place kind of both profiles: the astrometric place seen from a site (the axes of the
 * astrometric kind, light time and the site's parallax, no deflection nor aberration: the
 * place survey astrometry is reduced to); needs a site as the topocentric kind does. */
#define TELVA_PLACE_TOPO_ASTROMETRIC 7

/* Statuses of the modern profile's places beside those of the place functions of telva.h. */
#define TELVA_MODEL_BAD_KIND 92 /* kind not one of the place kinds, or a site kind without a
                                   site */
#define TELVA_MODEL_NOT_EARTH 93 /* the home body is not the Earth (type 0, number 3): the
                                    modern profile observes from the Earth only */

#define TELVA_MODEL_BAD_ARGUMENT (-1) /* telva_context_set_model: a null context or an unknown
                                          model */

/* Sets the model profile of a context's place functions (TELVA_MODEL_*).  A change drops the
 * context's kept values (as telva_context_reset does, but the held record stays); the same
 * model again changes nothing.  A clone takes its original's model.  Returns 0 or
 * TELVA_MODEL_BAD_ARGUMENT (nothing changed). */
TELVA_API int telva_context_set_model(telva_context *ctx, int model);

/* The model profile of a context (TELVA_MODEL_IAU1976 for a null one). */
TELVA_API int telva_context_model(const telva_context *ctx);

/* Place of a star in the modern profile.
 *   ctx       context: its ephemeris (the context's model is not read)
 *   kind      TELVA_PLACE_* of telva_r.h or of this header
 *   tt1, tt2  TT Julian date in two parts
 *   deltat    TT - UT1, seconds (site kinds only)
 *   site      the observer: latitude, longitude (degrees), height (m) above the WGS84
 *             ellipsoid (site kinds only; may be NULL otherwise)
 *   star      catalog entry as for app_star (parallax 0 or below stands for 1e-7")
 *   ra, dec   out: hours in [0, 24), degrees
 *   ha        out: for TELVA_PLACE_TOPO_INTERMEDIATE the hour angle, hours in [-12, 12],
 *             west positive: the site's Earth rotation angle less ra; 0 for the other kinds;
 *             may be NULL
 * Returns 0; TELVA_MODEL_BAD_KIND; or the status that get_earth gives for a date the
 * ephemeris cannot answer (TELVA_EPH_*).  On failure ra = dec = 0 (and ha). */
TELVA_API short telva_modern_star_place(telva_context *ctx, int kind, double tt1, double tt2,
                                        double deltat, const site_info *site,
                                        const cat_entry *star, double *ra, double *dec,
                                        double *ha);

/* Place of a solar-system body in the modern profile: the body's light time iterated until
 * its position settles to 1 mm, deflection by the deflectors other than the body itself.
 * Arguments as telva_modern_star_place, and
 *   object, earth  the body observed and the home body, as for app_planet (earth must be the
 *                  Earth; NULL stands for it)
 *   dis            out: geometric distance (AU) between observer and body at the date, as
 *                  app_planet gives it
 * Returns 0; TELVA_MODEL_BAD_KIND; TELVA_MODEL_NOT_EARTH; the Earth's ephemeris status +
 * TELVA_PLANET_EARTH_OFFSET; ephemeris's status for the body; TELVA_PLANET_LIGHTTIME_UNSETTLED;
 * or TELVA_PLANET_OBSERVER_AT_BODY (the Earth observed from its centre).  On failure
 * ra = dec = dis = 0 (and ha). */
TELVA_API short telva_modern_body_place(telva_context *ctx, int kind, double tt1, double tt2,
                                        double deltat, const site_info *site,
                                        const body *object, const body *earth, double *ra,
                                        double *dec, double *dis, double *ha);

/* The hour angle of an intermediate place: the Earth rotation angle at UT1 = TT - deltat plus
 * the TIO locator s' and the site's east longitude, less the CIRS right ascension (TELVA_PLACE_TOPO_INTERMEDIATE's),
 * as telva_modern_star_place gives it.
 *   tt1, tt2   TT Julian date in two parts;  deltat  TT - UT1, seconds
 *   longitude  the site's east longitude, degrees;  ra  CIRS right ascension, hours
 * Returns hours in [-12, 12], west positive. */
TELVA_API double telva_intermediate_hour_angle(double tt1, double tt2, double deltat,
                                               double longitude, double ra);

#ifdef __cplusplus
}
#endif

#endif /* TELVA_MODEL_H */
