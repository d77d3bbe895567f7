/*
 * telva_civil.h - civil time, Earth orientation and rise/transit/set for telvac.
 *
 * These functions turn a civil time (UTC) and a site on Earth into the inputs of the place
 * functions of telva.h (a TT Julian date and TT - UT1), and answer when objects rise, cross
 * the meridian and set.  They sit beside telva.h and change nothing in it.
 *
 * Conventions:
 *   - Julian dates are doubles in days.  A UTC Julian date counts the days of UTC; on a day
 *     that ends with a leap second (86401 s) its fraction is the elapsed part of that longer
 *     day, so 23:59:60.5 is the day's start plus 86400.5/86401 (utc_from_calendar makes
 *     such dates).  From 1961 to 1971 UTC ran at a rate offset from TAI with small steps;
 *     those published offsets are built in.
 *   - Seconds are SI seconds; angles are in degrees, polar motion in arcseconds.
 *   - Every function returns a 16-bit status (TELVA_CIVIL_OK, 0, for success; positive
 *     values below TELVA_CIVIL_BAD_ARGUMENT are warnings with a usable result).
 *
 * State: the leap-second table and the Earth-orientation series in use are process-wide,
 * loaded on first use and guarded by a lock, so the functions may be called from several
 * threads.  Every function here that reads them (utc_to_tt, tt_to_utc, delta_t, eop_lookup,
 * the rise/set search through its time conversions) takes that one lock per call, and a
 * table loaded or unloaded (use_leap_table, eop_load) serves the calls that begin after it;
 * they have no _r form because they have no per-thread state.  The places of the rise/set
 * search are the other state: rise_transit_set computes them on the calling thread's default
 * context, rise_transit_set_r on a context given (telva_r.h).  Messages (a refused table, an expired table) go to standard error once each and
 * are also kept for civil_last_message.
 *
 * The leap-second table is a file in the IERS/IETF "leap-seconds.list" format (NTP seconds
 * and TAI - UTC per line; "#$" the file's update time, "#@" its expiry, "#h" a hash of the
 * numbers).  With no file named,
 * the newer (by its "#$" line) of the system's copy (/usr/share/zoneinfo/leap-seconds.list)
 * and the copy bundled with telvac (build tree, else installed) is used.
 */
#ifndef TELVA_CIVIL_H
#define TELVA_CIVIL_H

#include <stddef.h>

#include "telva.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The context of the _r functions (telva_r.h). */
struct telva_context;

/* ---------------------------------------------------------------------------------------
 * Statuses
 * ------------------------------------------------------------------------------------- */

/** Success. */
#define TELVA_CIVIL_OK 0
/** Warning: the date is after the expiry of the leap-second table in use; the result uses
 *  the table's last offset and may lack leap seconds announced since. */
#define TELVA_CIVIL_PAST_TABLE 1
/** Warning: the date is before 1961 January 1, when UTC did not yet exist; UTC is taken as
 *  UT1 and TT - UT1 comes from delta_t. */
#define TELVA_CIVIL_BEFORE_UTC 2
/** Error: an argument is NaN, infinite, out of range or a null pointer. */
#define TELVA_CIVIL_BAD_ARGUMENT 10
/** Error: no leap-second table could be loaded. */
#define TELVA_CIVIL_NO_TABLE 11
/** Error: the file is not a valid table or series (the message says where). */
#define TELVA_CIVIL_BAD_FILE 12
/** Error: the file cannot be opened or read. */
#define TELVA_CIVIL_CANNOT_OPEN 13
/** Error: no Earth-orientation series is loaded. */
#define TELVA_CIVIL_NO_EOP 14
/** Error: the date is outside the Earth-orientation series. */
#define TELVA_CIVIL_OUTSIDE_EOP 15

/* ---------------------------------------------------------------------------------------
 * The leap-second table
 * ------------------------------------------------------------------------------------- */

/** Loads the leap-second table to use from now on.
 *   path   a file in the leap-seconds.list format; NULL goes back to the default search
 * Returns TELVA_CIVIL_OK, TELVA_CIVIL_CANNOT_OPEN or TELVA_CIVIL_BAD_FILE.  Only a regular
 * file of at most 1 MiB is read (the name's bytes as they are, without waiting on a FIFO):
 * a missing or unreadable file, a directory, a FIFO, a device, a loop of symbolic links or
 * a larger file gives TELVA_CIVIL_CANNOT_OPEN with the path and the reason in the message.  A file is refused
 * (with a message naming the line) when a data line is not two integers, the times do not
 * increase in whole days, the offsets do not start at 10 s on 1972 January 1 and change by
 * one second at a time, the "#$" or "#@" line is missing, or the file's "#h" line (the SHA-1
 * of its numbers) does not match them; a file without "#h" is used unchecked.  A refused
 * file changes nothing: the table in use stays.  A table whose expiry is before the system
 * clock's date is used, with a message (once per table) that it has expired. */
TELVA_API short civil_use_leap_table(const char *path);

/** Describes the leap-second table in use (loading it if needed).
 *   path        receives the file's name, cut to path_size - 1 characters (may be NULL)
 *   updated     its "#$" update date, UTC Julian date (may be NULL)
 *   expires     its "#@" expiry date, UTC Julian date (may be NULL)
 *   leaps       the number of its entries (may be NULL)
 * Returns TELVA_CIVIL_OK or TELVA_CIVIL_NO_TABLE. */
TELVA_API short civil_leap_table_info(char *path, size_t path_size, double *updated,
                                      double *expires, int *leaps);

/** The last message of the civil-time functions (a refused or expired table, a refused
 *  series), or "" when there was none.  The text stays valid until the next message. */
TELVA_API const char *civil_last_message(void);

/* ---------------------------------------------------------------------------------------
 * Time scales
 * ------------------------------------------------------------------------------------- */

/** UTC Julian date of a calendar date and time of UTC.
 *   year, month, day  Gregorian date (month 1-12, day within the month)
 *   hour, minute      0-23, 0-59
 *   second            0 <= second < 60, or < 61 in the last minute of a day that ends with a
 *                     leap second (< 60 + the step on the days of 1961-1971 with a step)
 *   jd_utc            the UTC Julian date
 * Returns TELVA_CIVIL_OK, a warning status, or TELVA_CIVIL_BAD_ARGUMENT for a date or time
 * out of range (jd_utc is then 0). */
TELVA_API short utc_from_calendar(short year, short month, short day, short hour, short minute,
                                  double second, double *jd_utc);

/** Calendar date and time of UTC of a UTC Julian date, the inverse of utc_from_calendar
 *  (second reaches 60 during a leap second).  Returns TELVA_CIVIL_OK, a warning status, or
 *  TELVA_CIVIL_BAD_ARGUMENT (outputs 0; also for a year outside -32768 to 32767). */
TELVA_API short utc_to_calendar(double jd_utc, short *year, short *month, short *day,
                                short *hour, short *minute, double *second);

/** ISO-8601 text of a UTC Julian date: "YYYY-MM-DDThh:mm:ss.fffZ" with digits (0-9)
 *  decimals of the second (none and no point for 0), "23:59:60.5" during a leap second.
 *  The day's elapsed seconds are rounded once to the digits asked, so the text is the nearest
 *  one, with the carry into the minutes, hours and the next day (a date that rounds to a
 *  day's end is the next day's 00:00:00); the last minute of a day holds its step, so a leap
 *  second stays :60.  Years 0000-9999 have four digits, others a sign and at least four
 *  ("-0001" is the year before 0000).  utc_from_iso reads every text made here.
 *   text, size  receives the text (at most 40 characters with the NUL)
 * Returns TELVA_CIVIL_OK, a warning status, or an error (TELVA_CIVIL_BAD_ARGUMENT: a date that
 * is not finite or whose year lies outside -32768 to 32767, digits outside 0-9, a null or too
 * small buffer; TELVA_CIVIL_NO_TABLE) with text "". */
TELVA_API short utc_iso_text(double jd_utc, int digits, char *text, size_t size);

/** utc_from_calendar in two parts: utc1 the Julian date of the day's start (0h UTC) and utc2
 *  the fraction of the day, so that utc1 + utc2 is the instant without the rounding of one
 *  double Julian date (about 20 microseconds in this era).  utc_from_calendar gives
 *  utc1 + utc2 rounded once.  Statuses as utc_from_calendar (outputs 0 on an error). */
TELVA_API short utc_from_calendar2(short year, short month, short day, short hour, short minute,
                                   double second, double *utc1, double *utc2);

/** UTC Julian date of an ISO-8601 date and time:
 *  [+-]YYYY-MM-DD[(T| )hh:mm[:ss[.f...]]][Z|(+|-)hh[:]mm], blanks around it allowed.  The
 *  digits are ASCII only; the year has four digits (five or six with a sign); an offset's
 *  hours are 00-23 and its minutes 00-59, and it moves the whole minutes (a leap second
 *  stays the 60th second of its minute).  The date and time then go to utc_from_calendar,
 *  whose rules (a day of the month, second 60 only on a day that ends with a leap second)
 *  and statuses apply.  Returns TELVA_CIVIL_BAD_ARGUMENT (jd_utc 0) for any other text. */
TELVA_API short utc_from_iso(const char *text, double *jd_utc);

/** utc_from_iso in two parts, as utc_from_calendar2. */
TELVA_API short utc_from_iso2(const char *text, double *utc1, double *utc2);

/** TT Julian date of a UTC Julian date: TT = UTC + (TAI - UTC) + 32.184 s.
 * Before 1961 (status TELVA_CIVIL_BEFORE_UTC) UTC is taken as UT1: TT = UTC + delta_t.
 * Returns TELVA_CIVIL_OK, TELVA_CIVIL_PAST_TABLE, TELVA_CIVIL_BEFORE_UTC, or an error
 * (TELVA_CIVIL_BAD_ARGUMENT, TELVA_CIVIL_NO_TABLE) with jd_tt set to 0.  The result is good
 * to the resolution of a double Julian date (about 40 microseconds). */
TELVA_API short utc_to_tt(double jd_utc, double *jd_tt);

/** utc_to_tt of a UTC date given in two parts (any split of utc1 + utc2; the day's start and
 *  its fraction keep the most): tt1 the start of the UTC day the date falls in, tt2 the TT
 *  fraction from it (beyond 1 by TT - UTC), good to far below a microsecond.  utc_to_tt of
 *  the rounded sum may differ from tt1 + tt2 by the rounding of one double.  Statuses as
 *  utc_to_tt (outputs 0 on an error). */
TELVA_API short utc_to_tt2(double utc1, double utc2, double *tt1, double *tt2);

/** UTC Julian date of a TT Julian date, the inverse of utc_to_tt (to 1 microsecond).
 *  Statuses as utc_to_tt. */
TELVA_API short tt_to_utc(double jd_tt, double *jd_utc);

/** TAI - UTC in seconds at a UTC Julian date (the leap-second table, and the published
 *  offsets of 1961-1971).  Statuses as utc_to_tt; before 1961 the result is 0. */
TELVA_API short tai_minus_utc(double jd_utc, double *seconds);

/* ---------------------------------------------------------------------------------------
 * TT - UT1 and Earth orientation
 * ------------------------------------------------------------------------------------- */

/** Where a value of delta_t came from. */
#define TELVA_DT_EOP 1        /**< the Earth-orientation series loaded with eop_load */
#define TELVA_DT_TABLE 2      /**< the bundled monthly table 1962-2022 (from IERS C04) */
#define TELVA_DT_HISTORICAL 3 /**< the polynomial model of earlier years */
#define TELVA_DT_LEAP_TREND 4 /**< leap-second table and the trend of UT1 - UTC */
#define TELVA_DT_PREDICTED 5  /**< a prediction beyond the leap-second table */

/** TT - UT1 (Delta T) in seconds at a UTC Julian date, with its uncertainty.
 *   jd_utc   UTC Julian date (before 1961: UT1)
 *   seconds  TT - UT1, seconds
 *   sigma    its one-sigma uncertainty, seconds (may be NULL)
 *   source   one of TELVA_DT_... (may be NULL)
 * The sources, first that applies:
 *   1. the series of eop_load, inside its dates: (TT - UTC) - (UT1 - UTC); sigma 1e-4 s.
 *   2. 1962 January to 2022 November: the bundled monthly table derived from the IERS EOP 14
 *      C04 series, interpolated with a cubic through four months; sigma 0.01 s (the
 *      largest difference from the daily series is 0.006 s, in 1968; see tests/civil).
 *   3. before 1962: the polynomials of Espenak and Meeus (Five Millennium Canon of Solar
 *      Eclipses, NASA TP-2006-214141), 1961 to 500 BC, and the parabola -20 + 32 u^2
 *      (u in centuries from 1820) outside; sigma 1 s after 1900, 5 s from 1800 to 1900,
 *      and 20 + 0.8 u^2 s before 1800 (the polynomials' spread from the reanalysis of
 *      Stephenson, Morrison and Hohenkerk 2016, and the growth Morrison and Stephenson
 *      2004 give for older dates).
 *   4. from the table's end to the expiry of the leap-second table: (TT - UTC) from the
 *      leap-second table minus a UT1 - UTC that continues the table's last three years
 *      linearly, held within +-0.9 s (the bound IERS keeps); sigma 0.0005 d^0.75 s, d days
 *      after the table's end, at most 0.9 s (0.12 s four years on).
 *   5. after that: the value at the expiry continued at the mean rate of the table's last
 *      twenty years (0.24 s a year); sigma grows as that at the expiry + 0.05 y^1.5 s,
 *      y years after the expiry (about 10 s by 2060).
 * Returns TELVA_CIVIL_OK (and TELVA_CIVIL_PAST_TABLE for source 5), or an error with the
 * outputs 0: TELVA_CIVIL_BAD_ARGUMENT, or TELVA_CIVIL_NO_TABLE after the monthly table when no
 * leap-second table can be loaded. */
TELVA_API short delta_t(double jd_utc, double *seconds, double *sigma, short *source);

/** The name of a delta_t source ("IERS EOP series", ...), or "unknown". */
TELVA_API const char *delta_t_source_name(short source);

/** Loads an IERS Earth-orientation series in the EOP C04 format (one line a day: year,
 *  month, day, MJD, x ("), y ("), UT1 - UTC (s), then further columns; lines that do not
 *  begin with a year are the header).  NULL unloads the series.
 * Returns TELVA_CIVIL_OK, TELVA_CIVIL_CANNOT_OPEN (as civil_use_leap_table, for a file that
 * is not a regular file of at most 64 MiB), or TELVA_CIVIL_BAD_FILE (a data line without the
 * seven decimal numbers, a date that is not its MJD's, dates that do not increase by whole
 * days, no data); a refused file leaves the series in use as it was. */
TELVA_API short eop_load(const char *path);

/** UT1 - UTC and polar motion at a UTC Julian date from the series of eop_load.
 *   ut1_utc  UT1 - UTC, seconds
 *   x, y     polar motion, arcseconds (as equ2hor takes them)
 * Between the series' days the values are interpolated linearly; UT1 - UTC is interpolated
 * as UT1 - TAI, so a leap second between two days does not smear.  Returns
 * TELVA_CIVIL_OK, TELVA_CIVIL_NO_EOP, TELVA_CIVIL_OUTSIDE_EOP or TELVA_CIVIL_BAD_ARGUMENT
 * (outputs 0).  Any output pointer may be NULL. */
TELVA_API short eop_lookup(double jd_utc, double *ut1_utc, double *x, double *y);

/* ---------------------------------------------------------------------------------------
 * Rise, transit, set and twilight
 * ------------------------------------------------------------------------------------- */

/** Kinds of event. */
#define TELVA_EVENT_RISE 1           /**< the object rises (crosses the standard altitude upward) */
#define TELVA_EVENT_TRANSIT 2        /**< upper transit: the local hour angle is 0 */
#define TELVA_EVENT_SET 3            /**< the object sets */
#define TELVA_EVENT_CIVIL_DAWN 4     /**< the Sun's centre rises through -6 degrees */
#define TELVA_EVENT_CIVIL_DUSK 5     /**< ... sets through -6 degrees */
#define TELVA_EVENT_NAUTICAL_DAWN 6  /**< -12 degrees, rising */
#define TELVA_EVENT_NAUTICAL_DUSK 7  /**< -12 degrees, setting */
#define TELVA_EVENT_ASTRO_DAWN 8     /**< -18 degrees, rising */
#define TELVA_EVENT_ASTRO_DUSK 9     /**< -18 degrees, setting */

/** Options of rise_transit_set (bits). */
#define TELVA_EV_RISE_SET 1  /**< rising and setting */
#define TELVA_EV_TRANSIT 2   /**< upper transits */
#define TELVA_EV_TWILIGHT 4  /**< civil, nautical and astronomical twilight (the Sun only) */
#define TELVA_EV_WEATHER 8   /**< refraction at the horizon from the site's temperature and
                                  pressure through refract, instead of the standard 34' */

/** What the object did over the whole interval, when it neither rose nor set. */
#define TELVA_EV_RISES_AND_SETS 0  /**< it rose or set at least once (or rising was not asked) */
#define TELVA_EV_ALWAYS_UP 1       /**< above the standard altitude throughout (circumpolar) */
#define TELVA_EV_NEVER_UP 2        /**< below the standard altitude throughout */

/** Statuses of rise_transit_set beyond the TELVA_CIVIL_ ones. */
#define TELVA_EV_TRUNCATED 3    /**< warning: more events than capacity; the first ones kept */
#define TELVA_EV_NO_MEMORY 21    /**< memory ran out during the search; no events */
#define TELVA_EV_PLACE_FAILED 20 /**< a place could not be computed (e.g. a date outside the
                                      ephemeris); no events */

/** One event. */
typedef struct {
    short kind;      /**< TELVA_EVENT_... */
    double jd_utc;   /**< UTC Julian date, found to 0.05 s */
    double altitude; /**< the object's geometric topocentric altitude then, degrees */
    double azimuth;  /**< its azimuth, degrees from north through east */
} telva_event;

/** Times of rising, upper transit and setting of a solar-system body or a star at a site
 *  between two UTC instants, and the Sun's twilights, in time order.
 *   planet      the Sun (10), the Moon (11) or a planet (body record of type 0), or a minor
 *               body registered for the minor-planet hook (type 1, telva_minor.h; a type 1
 *               record that names no registered body is a bad argument); NULL for a star
 *   star        the star's catalog entry when planet is NULL
 *   site        the observer: latitude, longitude, height; temperature and pressure for
 *               TELVA_EV_WEATHER
 *   jd_utc_start, jd_utc_end   the interval, UTC Julian dates, start < end, at most 400 days
 *   options     TELVA_EV_ bits
 *   events      receives up to capacity events; count receives their number
 *   always      receives TELVA_EV_ALWAYS_UP, TELVA_EV_NEVER_UP or TELVA_EV_RISES_AND_SETS
 *               (may be NULL)
 * Conventions.  Altitudes are geometric and topocentric (telva.h's topo_planet or topo_star
 * then equ2hor without refraction, TT from utc_to_tt, TT - UT1 from delta_t, no polar
 * motion).  Rising and setting are the crossings of a standard altitude h0: -0.8333 degrees
 * for the Sun (upper limb, 16' semidiameter and 34' refraction), -0.5667 degrees for stars and
 * planets (34' refraction), and for the Moon -0.5667 degrees minus its topocentric
 * semidiameter asin(1737.4 km / distance) (its upper limb; with the parallax in the
 * topocentric altitude this is the 0.7275 pi - 34' of geocentric altitudes).  With
 * TELVA_EV_WEATHER the 34' become refract(site, 2, 90 + semidiameter).  Twilights are the
 * crossings of -6, -12 and -18 degrees by the Sun's centre.  Transits are the instants of
 * local hour angle 0 (of the topocentric place).
 * Search.  The interval is sampled every 10 minutes; a sign change brackets an event, and a
 * sampled minimum or maximum that the parabola through its neighbours puts across the
 * altitude is split at its extremum first, so that grazing passages of a few minutes are
 * found.  Each event is found to 0.05 s.  On intervals of an hour or more the 10-minute
 * samples come from a model of the topocentric place (hour angle, declination and the Moon's
 * semidiameter interpolated through exact places every six hours, every two hours for the
 * Moon, at most a third of the interval apart), each bracket's root on the model is
 * bracketed again and refined with exact places, and grazing passages are split and refined
 * with exact places (bisection, at most 40 steps); shorter intervals use exact places
 * throughout.
 * Returns TELVA_CIVIL_OK, TELVA_EV_TRUNCATED, a civil-time warning of the conversion, or an
 * error: TELVA_CIVIL_BAD_ARGUMENT, TELVA_CIVIL_NO_TABLE, TELVA_EV_PLACE_FAILED or
 * TELVA_EV_NO_MEMORY (count 0). */
TELVA_API short rise_transit_set(const body *planet, const cat_entry *star, const site_info *site,
                                 double jd_utc_start, double jd_utc_end, short options,
                                 telva_event *events, int capacity, int *count, short *always);

/** rise_transit_set with the places computed on ctx (a context of telva_r.h) instead of the
 *  calling thread's default context: the same results bit for bit on the same context state.
 *  A null ctx is TELVA_CIVIL_BAD_ARGUMENT.  The context is used by this call alone while it
 *  runs; the civil-time tables are the process-wide ones (see State above). */
TELVA_API short rise_transit_set_r(struct telva_context *ctx, const body *planet,
                                   const cat_entry *star, const site_info *site,
                                   double jd_utc_start, double jd_utc_end, short options,
                                   telva_event *events, int capacity, int *count,
                                   short *always);

/** Rising, transit and setting of n stars at one site over one interval, on threads: star i's
 *  events as rise_transit_set_r gives them on a fresh clone of ctx (bit for bit, whatever
 *  the thread count).
 *   stars       n catalog entries
 *   events      n * capacity events: star i's first capacity ones from events[i * capacity]
 *   counts      n: the number of events kept for each star
 *   always      n (may be NULL): TELVA_EV_ALWAYS_UP, TELVA_EV_NEVER_UP or _RISES_AND_SETS
 *   status      n: each star's status, as rise_transit_set_r returns it
 *   threads     worker threads; 0: as many as the work pays for, as for the batches of
 *               telva_r.h; never more than one per 16 stars
 *  Returns the number of stars whose status is an error, or -1 for a null ctx, site, stars,
 *  counts or status (with n > 0), a null events with capacity > 0, or a negative capacity or
 *  thread count (nothing written). */
TELVA_API long rise_transit_set_stars_r(struct telva_context *ctx, size_t n, const cat_entry *stars,
                                        const site_info *site, double jd_utc_start,
                                        double jd_utc_end, short options, telva_event *events,
                                        int capacity, int *counts, short *always, short *status,
                                        int threads);

/** The name of an event kind ("rise", "transit", "set", "civil dawn", ...), or "unknown". */
TELVA_API const char *event_name(short kind);

#ifdef __cplusplus
}
#endif

#endif /* TELVA_CIVIL_H */
