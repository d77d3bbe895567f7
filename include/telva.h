/*
 * telva.h - the public C interface of the telvac positional-astronomy library.
 *
 * One shared object (libtelvac.so, and the Python module telvac built from the same code)
 * exports every function below under its plain C name, the constants of the constant table
 * as read-only data, and the header copies of the ephemeris file.
 *
 * Conventions for every function:
 *   - Julian dates are doubles in days: TT for the place functions and equ2hor, TDB for
 *     precession, nutation, proper motion and the ephemeris, UT1 for sidereal time.
 *   - Vectors are three doubles of rectangular equatorial coordinates (x toward RA 0h,
 *     y toward 6h, z toward the north pole), positions in AU and velocities in AU/day,
 *     owned by the caller.  precession, nutate, spin and wobble need an output array
 *     distinct from the input.
 *   - Right ascension and sidereal time are in hours; declination, latitude, longitude,
 *     obliquity, zenith distance and azimuth in degrees; nutation, pole offsets and polar
 *     motion in arcseconds; the equation of the equinoxes in seconds of time.
 *   - Functions that can fail return a 16-bit status, 0 for success; on failure the output
 *     angles (and a planet's distance) are set to 0.
 *
 * Threads: every function may be called from any thread.  What the library keeps for speed
 * (the Earth state, the nutation angles, the rotations, the held ephemeris record) belongs to
 * a default context of the calling thread, made on its first call, so threads need no lock and
 * a single-threaded program sees exactly the behaviour described below.  What a caller sets is
 * process-wide: the setEphemeris name, the file loaded for the default contexts (opened once,
 * shared by every thread and read with positioned reads, so forked children are safe too) and
 * the cel_pole offsets, which every thread's next call takes.  The header copies ss, jplau,
 * em_ratio, buffer, ipt and lpt are written, under a lock, only while that file is loaded;
 * read them when no other thread may be loading it.  telva_r.h offers explicit contexts.
 */
#ifndef TELVA_H
#define TELVA_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__) || defined(__clang__)
#define TELVA_API __attribute__((visibility("default")))
#else
#define TELVA_API
#endif

/* ---------------------------------------------------------------------------------------
 * Records
 * ------------------------------------------------------------------------------------- */

/* A solar-system body. */
typedef struct {
    short type;     /* 0: major body of the ephemeris file, 1: minor planet */
    short number;   /* type 0: 1 Mercury ... 9 Pluto, 10 Sun, 11 Moon; type 1: minor planet number */
    char name[100]; /* at most 99 characters, zero-terminated */
} body;

/* An observer's site. */
typedef struct {
    double latitude;    /* degrees, geodetic, north positive */
    double longitude;   /* degrees, east positive */
    double height;      /* metres above sea level */
    double temperature; /* degrees Celsius */
    double pressure;    /* millibars */
} site_info;

/* A star's catalog data, referred to the mean equator and equinox of J2000.0. */
typedef struct {
    char catalog[4];       /* catalog code, at most 3 characters, zero-terminated */
    char starname[51];     /* at most 50 characters, zero-terminated */
    long starnumber;       /* 64-bit */
    double ra;             /* hours */
    double dec;            /* degrees */
    double promora;        /* seconds of time per Julian century */
    double promodec;       /* arcseconds per Julian century */
    double parallax;       /* arcseconds; zero or below stands for 1e-7 arcseconds */
    double radialvelocity; /* km/s, positive receding */
} cat_entry;

/* ---------------------------------------------------------------------------------------
 * Constants.  The values are given here as macros; the same values are exported from the
 * library as read-only data under the short names.
 * ------------------------------------------------------------------------------------- */

#define TELVA_T0 2451545.0                  /* Julian date (TDB) of J2000.0 */
#define TELVA_KMAU 149597870.0              /* kilometres per AU */
#define TELVA_MAU 149597870000.0            /* metres per AU */
#define TELVA_C 173.14463348                /* speed of light, AU per day */
#define TELVA_GS 1.32712438e+20             /* heliocentric gravitational constant, m^3/s^2 */
#define TELVA_EARTHRAD 6378.14              /* equatorial radius of the Earth, km */
#define TELVA_F 0.00335281                  /* flattening of the Earth ellipsoid */
#define TELVA_OMEGA 7.292115e-05            /* rotational angular velocity of the Earth, rad/s */
#define TELVA_TWOPI 6.283185307179586       /* 2 pi */
#define TELVA_RAD2SEC 206264.80624709636    /* arcseconds per radian */
#define TELVA_DEG2RAD 0.017453292519943295  /* radians per degree */
#define TELVA_RAD2DEG 57.29577951308232     /* degrees per radian */
#define TELVA_FN0 0                         /* nutate: mean to true equator and equinox */
#define TELVA_FN1 1                         /* nutate: true to mean equator and equinox */

TELVA_API extern const double T0;
TELVA_API extern const double KMAU;
TELVA_API extern const double MAU;
TELVA_API extern const double C;
TELVA_API extern const double GS;
TELVA_API extern const double EARTHRAD;
TELVA_API extern const double F;
TELVA_API extern const double OMEGA;
TELVA_API extern const double TWOPI;
TELVA_API extern const double RAD2SEC;
TELVA_API extern const double DEG2RAD;
TELVA_API extern const double RAD2DEG;
TELVA_API extern const short FN0;
TELVA_API extern const short FN1;

/* ---------------------------------------------------------------------------------------
 * Time and Earth orientation
 *
 * None of these functions fails or allocates.  earthtilt (and so nutate and pnsw) keeps the
 * nutation angles of the last evaluation and the date of the previous call in the calling
 * thread's default context, and adds the pole offsets set by cel_pole; nothing else keeps
 * state.
 * ------------------------------------------------------------------------------------- */

/* Julian date of a Gregorian calendar date and hour (Fliegel and Van Flandern, 1968).
 *   year, month, day  proleptic Gregorian for all dates, astronomical year numbering
 *                     (year 0 exists, -4712 is 4713 BC)
 *   hour              hours from midnight
 * Returns the Julian date, days.  64-bit integer arithmetic truncating toward zero; values
 * out of range are used as they come (day 0 is the last day of the previous month, month 13
 * January of the next year).  The calendar is followed for every year a short holds. */
TELVA_API double julian_date(short year, short month, short day, double hour);

/* Gregorian calendar date and hour of a Julian date, the inverse of julian_date.
 *   tjd                Julian date, days
 *   year, month, day   out: the date (proleptic Gregorian, astronomical year numbering)
 *   hour               out: hours from midnight
 * Below -0.5 the day number is truncated toward zero and the hour comes out negative
 * (cal_date(-1.0) gives -4713-11-24, hour -12).  A date that is not finite, or whose year
 * does not fit a short (after 32767 December 31, or before -32768 January 1: a day number
 * below -10247206), gives year, month and day 0 and a NaN hour. */
TELVA_API void cal_date(double tjd, short *year, short *month, short *day, double *hour);

/* Greenwich sidereal time (1982 IAU expression for the mean sidereal time).
 *   jd_high  UT1 Julian date, or its larger part
 *   jd_low   the rest of the UT1 Julian date (often 0); pass the fraction of the day here
 *            to keep its full precision
 *   ee       equation of the equinoxes, seconds of time: 0 gives mean sidereal time, the eq
 *            of earthtilt gives apparent sidereal time
 *   gst      out: sidereal time in hours, 0 <= gst < 24 for finite input
 * The split and the whole form of one date agree to the last few bits. */
TELVA_API void sidereal_time(double jd_high, double jd_low, double ee, double *gst);

/* TT from TDB, with two periodic terms of TDB - TT.
 *   tdb      TDB Julian date
 *   tdtjd    out: the TT Julian date, tdb - secdiff / 86400
 *   secdiff  out: TDB - TT, seconds (never more than 0.00167873 in size)
 * Given a TT date tjd instead, tdb = tjd + secdiff / 86400 is the TDB date; the terms differ
 * far below their size between the two scales. */
TELVA_API void tdb2tdt(double tdb, double *tdtjd, double *secdiff);

/* Rotates a vector from the mean equator and equinox of tjd1 to those of tjd2 (IAU 1976
 * precession angles, Lieske et al. 1977).
 *   tjd1, tjd2  epochs, Julian dates on one time scale (TDB in this library)
 *   pos         input vector, any length unit
 *   pos2        out: rotated vector, same unit; must not alias pos
 * Swap the dates to go back.  Equal dates give the identity. */
TELVA_API void precession(double tjd1, const double *pos, double tjd2, double *pos2);

/* The five fundamental arguments of the 1980 IAU lunisolar theory.
 *   t  Julian centuries (TDB) from J2000.0
 *   a  out, five values in radians, each 0 <= a < 2 pi: l (mean anomaly of the Moon), l'
 *      (mean anomaly of the Sun), F (mean argument of latitude of the Moon), D (mean
 *      elongation of the Moon from the Sun), Omega (mean longitude of the Moon's node) */
TELVA_API void fund_args(double t, double *a);

/* Nutation in longitude and obliquity, 1980 IAU Theory of Nutation (106 terms).
 *   t              Julian centuries (TDB) from J2000.0
 *   longnutation   out: nutation in longitude, arcseconds
 *   obliqnutation  out: nutation in obliquity, arcseconds
 * Returns 0, always.  Five sine-cosine pairs are evaluated; the other 101 arguments are built
 * from them by angle addition, and the terms are summed from the smallest to the largest. */
TELVA_API short nutation_angles(double t, double *longnutation, double *obliqnutation);

/* Obliquity, equation of the equinoxes and nutation angles at a date.
 *   tjd   TDB Julian date
 *   mobl  out: mean obliquity of the ecliptic (IAU 1976), degrees
 *   tobl  out: true obliquity, degrees
 *   eq    out: equation of the equinoxes with the 1994 complementary terms, seconds of time
 *         (the ee of sidereal_time for apparent sidereal time)
 *   dpsi  out: nutation in longitude including the pole offset, arcseconds
 *   deps  out: nutation in obliquity including the pole offset, arcseconds
 * The nutation series is evaluated on the first call and whenever tjd differs from the date
 * of the last evaluation by more than 1e-6 day (or is NaN); otherwise the remembered angles
 * are used, so they are never more than 1e-6 day old.  The remembered values are the calling
 * thread's own. */
TELVA_API void earthtilt(double tjd, double *mobl, double *tobl, double *eq, double *dpsi,
                         double *deps);

/* Sets the celestial pole offsets added to the nutation angles by every later earthtilt call
 * in any thread (whether or not it evaluates the series).
 *   del_dpsi  offset in longitude, arcseconds
 *   del_deps  offset in obliquity, arcseconds
 * Both 0 (the initial values) give the plain 1980 theory. */
TELVA_API void cel_pole(double del_dpsi, double del_deps);

/* Nutation rotation between the mean and the true equator and equinox of a date.
 *   tjd   TDB Julian date (earthtilt is called for it)
 *   fn    FN0: mean to true; any other value (the library passes FN1): true to mean
 *   pos   input vector, any length unit
 *   pos2  out: rotated vector; must not alias pos
 * Returns 0, always. */
TELVA_API short nutate(double tjd, short fn, const double *pos, double *pos2);

/* Earth rotation: turns a vector about the pole by a sidereal angle, from the frame rotating
 * with the Earth (true pole) to the true equator and equinox of date.
 *   st    sidereal time, hours
 *   pos1  input vector
 *   pos2  out: rotated vector; must not alias pos1 */
TELVA_API void spin(double st, const double *pos1, double *pos2);

/* Polar motion to first order: from the terrestrial frame to the frame of the true pole.
 *   x, y  pole coordinates, arcseconds (x along longitude 0, y along 90 degrees west)
 *   pos1  input vector in the terrestrial frame
 *   pos2  out: vector in the frame of the true pole; must not alias pos1
 * The matrix has rows (1, 0, -x), (0, 1, y), (x, -y, 1) in radians; no renormalisation. */
TELVA_API void wobble(double x, double y, const double *pos1, double *pos2);

/* Terrestrial frame to the mean equator and equinox of J2000.0: polar motion (wobble), Earth
 * rotation (spin), nutation true to mean (nutate at TDB) and precession to J2000.0.
 *   tjd   TT Julian date, or 0 to stop on the true equator and equinox of date
 *   gast  Greenwich apparent sidereal time, hours, or 0 to skip the rotation
 *   x, y  pole coordinates, arcseconds, or both 0 to skip polar motion
 *   vece  input vector in the terrestrial frame
 *   vecs  out: the vector in the celestial frame; may be the same array as vece
 * A stage is skipped only when its input is exactly zero; NaN counts as nonzero. */
TELVA_API void pnsw(double tjd, double gast, double x, double y, const double *vece, double *vecs);

/* Geocentric position and velocity of an observer on the Earth's surface, on the equator
 * and equinox of the sidereal time given; polar motion is not applied.
 *   locale  site: latitude (degrees, geodetic), longitude (degrees, east), height (metres
 *           above the ellipsoid); temperature and pressure are not read
 *   st      Greenwich sidereal time, hours (apparent sidereal time gives the true equator
 *           and equinox of date)
 *   pos     out: position, AU
 *   vel     out: velocity from the Earth's rotation, AU/day (vel[2] is always 0) */
TELVA_API void terra(const site_info *locale, double st, double *pos, double *vel);

/* ---------------------------------------------------------------------------------------
 * Place computation
 * ------------------------------------------------------------------------------------- */

/* --- Star vectors and coordinate conversion --------------------------------------------- */

/* Barycentric position (AU) and velocity (AU/day) at the catalog epoch of a catalog entry
 * (mean equator and equinox of J2000.0).
 *   star  ra (hours), dec (degrees), promora (s/cy), promodec ("/cy), parallax ("),
 *         radialvelocity (km/s, added along the position vector); the texts are not read
 *   pos   out: position, AU, at the distance RAD2SEC / parallax
 *   vel   out: velocity, AU/day
 * A parallax of zero or below stands for 1e-7 arcseconds (2062648062470.9636 AU): the
 * distance is large but finite, so the proper motion and radial velocity still act.  A NaN
 * parallax stays NaN and an infinite one gives a NaN distance, so neither comes out as a
 * plausible star. */
TELVA_API void starvectors(const cat_entry *star, double *pos, double *vel);

#define TELVA_RADEC_OK 0          /* vector2radec: an ordinary direction */
#define TELVA_RADEC_ZERO_VECTOR 1 /* vector2radec: the zero vector; ra = dec = 0 */
#define TELVA_RADEC_POLE 2        /* vector2radec: along the polar axis; ra = 0, dec = +-90 */

/* Right ascension and declination of a rectangular vector.
 *   pos  vector, any length unit, in whatever equatorial frame it was made
 *   ra   out: hours, 0 <= ra <= 24 (a tiny negative angle gives exactly 24.0)
 *   dec  out: degrees
 * Returns TELVA_RADEC_OK, TELVA_RADEC_ZERO_VECTOR or TELVA_RADEC_POLE; the place functions
 * ignore the status and return the angles written, except that they give 0 for the 24.0 of a
 * tiny negative angle: every right ascension of a star or planet place is in [0, 24).  A vector with a NaN or an infinite
 * component gives NaN angles (status TELVA_RADEC_OK). */
TELVA_API short vector2radec(const double *pos, double *ra, double *dec);

/* Rectangular vector of length dist (any unit) toward ra (hours), dec (degrees). */
TELVA_API void radec2vector(double ra, double dec, double dist, double *vector);

/* Linear space motion: pos2 = pos + vel * (tjd2 - tjd1).
 *   tjd1  Julian date of pos; tjd2  Julian date wanted (both on one time scale)
 *   pos   position (AU); vel  velocity (AU/day); pos2  out: position at tjd2 (AU)
 * No light-time or relativistic term. */
TELVA_API void proper_motion(double tjd1, const double *pos, const double *vel, double tjd2,
                             double *pos2);

/* Moves the origin of pos to earthvector and gives the light time.
 *   pos          barycentric position of the object, AU
 *   earthvector  barycentric position of the observer or the Earth, AU
 *   pos2         out: pos - earthvector, AU
 *   lighttime    out: length of pos2 / C, days
 * The vector is only translated; no light-time correction is made here. */
TELVA_API void bary_to_geo(const double *pos, const double *earthvector, double *pos2,
                           double *lighttime);

/* --- Light deflection and aberration ---------------------------------------------------- */

/* Deflection of light by the Sun's field, for an object at finite distance.
 *   pos          object relative to the observer, AU
 *   earthvector  heliocentric position of the observer, AU
 *   pos2         out: the deflected vector, turned away from the Sun in the plane of Sun,
 *                observer and object; its length differs from pos's in the second order
 * An object within about 2.9 arcseconds of the Sun's direction or of the opposite direction
 * (|cos| > 0.9999999999) is left unchanged: there is no tapering.  So is every object for an
 * observer at the Sun's centre (earthvector zero, the Sun as home body), for whom the Sun
 * bends no ray.  Returns 0. */
TELVA_API short sun_field(const double *pos, const double *earthvector, double *pos2);

/* Relativistic aberration by the observer's velocity.
 *   pos        object relative to the observer, AU (normally the output of sun_field)
 *   ve         barycentric velocity of the observer, AU/day
 *   lighttime  light time from object to observer, days; it serves as the object's distance
 *              (times C) and to scale the displacement; 0 has it taken from the length of pos
 *   pos2       out: the aberrated vector, AU
 * Returns 0.  A zero ve has no defined result. */
TELVA_API short aberration(const double *pos, const double *ve, double lighttime, double *pos2);

/* --- Earth state and geocentric star places --------------------------------------------- */

/* TDB date and the barycentric and heliocentric state of the home body for a TT date.
 *   tjd           TT Julian date
 *   earth         home body; only number is read (3 for the Earth), as body numbers of
 *                 solarsystem
 *   tdb           out: TDB Julian date, tjd + (TDB - TT) from tdb2tdt
 *   bary_earthp, bary_earthv    out: barycentric position (AU), velocity (AU/day)
 *   helio_earthp, helio_earthv  out: heliocentric position (AU), velocity (AU/day)
 * All vectors in the axes of J2000.0.  The last answer is kept: a request for the same body
 * number within 1e-6 day of the kept TT date gets the kept state and its TDB date; the first
 * request always computes.  Returns 0, or the non-zero status of solarsystem (for example 1
 * for a number outside 1 to 11, or its status for a date the ephemeris cannot answer) with
 * all outputs left untouched and the kept state dropped. */
TELVA_API short get_earth(double tjd, const body *earth, double *tdb, double *bary_earthp,
                          double *bary_earthv, double *helio_earthp, double *helio_earthv);

/* Apparent place of a star: as seen from the Earth's centre at the TT date tjd, with proper
 * motion to TDB, light deflection by the Sun, aberration, precession and nutation.
 *   tjd    TT Julian date
 *   earth  home body (number 3 for the Earth), passed to get_earth
 *   star   catalog entry, mean equator and equinox of J2000.0
 *   ra     out: hours, true equator and equinox of date
 *   dec    out: degrees
 * Returns 0, or the status of get_earth unchanged with ra = dec = 0.  The star's own light
 * time is not applied to its position. */
TELVA_API short app_star(double tjd, const body *earth, const cat_entry *star, double *ra,
                         double *dec);

/* Virtual place of a star: app_star without precession and nutation, so ra (hours) and dec
 * (degrees) refer to the mean equator and equinox of J2000.0.  Status as app_star. */
TELVA_API short virtual_star(double tjd, const body *earth, const cat_entry *star, double *ra,
                             double *dec);

/* Astrometric place of a star: the geometric direction from the Earth's centre at the TDB
 * date (proper motion applied; no deflection, aberration, precession or nutation), mean
 * equator and equinox of J2000.0.  Status as app_star. */
TELVA_API short astro_star(double tjd, const body *earth, const cat_entry *star, double *ra,
                           double *dec);

/* --- Topocentric and local star places -------------------------------------------------- */

/* Topocentric place of a star: app_star for an observer on the Earth's surface.
 *   tjd       TT Julian date
 *   earth     home body, passed to get_earth
 *   deltat    TT - UT1, seconds; tjd - deltat / 86400 is the UT1 date of the Earth's rotation
 *   star      catalog entry, J2000.0
 *   location  site: latitude, longitude (degrees), height (metres); temperature and
 *             pressure are not used
 *   ra, dec   out: hours, degrees, true equator and equinox of date
 * The observer's position and velocity come from terra at the apparent sidereal time,
 * carried to J2000.0 (nutate FN1, precession); polar motion is not applied.  Returns 0, or
 * the status of get_earth unchanged with ra = dec = 0. */
TELVA_API short topo_star(double tjd, const body *earth, double deltat, const cat_entry *star,
                          const site_info *location, double *ra, double *dec);

/* Local place of a star: topo_star without precession and nutation of the result, so ra
 * (hours) and dec (degrees) refer to the mean equator and equinox of J2000.0.  Arguments and
 * status as topo_star. */
TELVA_API short local_star(double tjd, const body *earth, double deltat, const cat_entry *star,
                           const site_info *location, double *ra, double *dec);

/* --- Mean place ------------------------------------------------------------------------- */

#define TELVA_MEAN_STAR_UNSETTLED 1         /* mean_star: not settled in 21 apparent places */
#define TELVA_MEAN_STAR_APP_STAR_OFFSET 10  /* mean_star: added to a failing app_star's status */

/* Mean place at J2000.0 of a star without proper motion, parallax or radial velocity that
 * has the given apparent place, by fixed-point iteration on app_star.
 *   tjd        TT Julian date of the apparent place
 *   earth      home body, passed to app_star
 *   ra, dec    apparent place, hours and degrees, true equator and equinox of tjd
 *   mra, mdec  out: mean place, hours in [0, 24) and degrees, mean equator and equinox of
 *              J2000.0
 * Each pass takes the trial's apparent place from app_star and corrects the trial by the
 * difference from the place asked.  The iteration stops only when one pass has moved both
 * coordinates by at most 1e-10 hour and 1e-9 degree and the trial so reached, computed once
 * more, reproduces the asked place within 1e-9 hour and 1e-9 degree; that trial is returned.
 * So every answer of status 0 has an apparent place within those limits of ra, dec (ra
 * taken modulo 24 hours).  At most 21 calls of app_star are made.  Returns 0;
 * TELVA_MEAN_STAR_UNSETTLED with mra = mdec = 0 when 21 calls do not settle (near the
 * celestial poles, or a declination beyond them) or the place is not finite; or app_star's
 * status + TELVA_MEAN_STAR_APP_STAR_OFFSET (for example 11 for an earth number outside 1 to
 * 11) with mra = mdec = 0. */
TELVA_API short mean_star(double tjd, const body *earth, double ra, double dec, double *mra,
                          double *mdec);

/* --- Planet places ---------------------------------------------------------------------- */

#define TELVA_PLANET_EARTH_OFFSET 10 /* planet places: added to a failing get_earth's status */
#define TELVA_PLANET_LIGHTTIME_UNSETTLED 90 /* planet places: light time did not settle */
#define TELVA_PLANET_OBSERVER_AT_BODY 91    /* planet places: the body observed is the home
                                               body, seen from its centre (no direction) */

/* Apparent place of a solar-system body: the body's barycentric position from ephemeris,
 * corrected for light time by iteration (until two emission dates differ by at most 1e-8
 * day), seen from the Earth's centre with light deflection by the Sun, aberration,
 * precession and nutation.
 *   tjd        TT Julian date
 *   ss_object  the body observed, passed to ephemeris (type 0: 1 Mercury ... 11 Moon)
 *   earth      home body, passed to get_earth
 *   ra, dec    out: hours, degrees, true equator and equinox of date
 *   dis        out: geometric distance (AU) between observer and body, both at the TDB date
 * Returns 0; get_earth's status + TELVA_PLANET_EARTH_OFFSET (11 for an invalid earth
 * number); ephemeris's status unchanged (11 for a major body number outside 1 to 11, 2 for a
 * type other than 0 or 1, 29 for a minor planet with the provided hook, or its status for a
 * date the ephemeris cannot answer); or TELVA_PLANET_LIGHTTIME_UNSETTLED when 50 passes of
 * the iteration did not settle (no finite solar-system geometry comes near that; it bounds
 * absurd input); or TELVA_PLANET_OBSERVER_AT_BODY when ss_object is the home body itself
 * (from the surface, topo_planet and local_planet give the direction to its centre).  On
 * failure ra = dec = dis = 0.  A NaN date, like any date the ephemeris cannot answer,
 * fails with get_earth's status + TELVA_PLANET_EARTH_OFFSET (13). */
TELVA_API short app_planet(double tjd, const body *ss_object, const body *earth, double *ra,
                           double *dec, double *dis);

/* Topocentric place of a solar-system body: app_planet for an observer on the Earth's surface
 * (deltat and location as for topo_star).  Arguments, results and statuses as app_planet. */
TELVA_API short topo_planet(double tjd, const body *ss_object, const body *earth, double deltat,
                            const site_info *location, double *ra, double *dec, double *dis);

/* Virtual place of a solar-system body: app_planet without precession and nutation (mean
 * equator and equinox of J2000.0).  Arguments, results and statuses as app_planet. */
TELVA_API short virtual_planet(double tjd, const body *ss_object, const body *earth, double *ra,
                               double *dec, double *dis);

/* Local place of a solar-system body: topo_planet without precession and nutation (mean
 * equator and equinox of J2000.0).  Arguments, results and statuses as topo_planet. */
TELVA_API short local_planet(double tjd, const body *ss_object, const body *earth, double deltat,
                             const site_info *location, double *ra, double *dec, double *dis);

/* Astrometric place of a solar-system body: the light-time corrected geometric direction
 * from the Earth's centre (no deflection, aberration, precession or nutation), mean equator
 * and equinox of J2000.0.  Arguments, results and statuses as app_planet. */
TELVA_API short astro_planet(double tjd, const body *ss_object, const body *earth, double *ra,
                             double *dec, double *dis);

/* ---------------------------------------------------------------------------------------
 * Solar-system ephemeris
 *
 * A JPL ephemeris file in the binary DE405 layout: record 1 the header, record 2 the values
 * of the ephemeris constants, then data records of 1018 doubles (8144 bytes, host byte
 * order), each beginning with its first and last Julian date (TDB) and holding the Chebyshev
 * coefficients of the items 0 Mercury, 1 Venus, 2 Earth-Moon barycentre, 3 Mars, 4 Jupiter,
 * 5 Saturn, 6 Uranus, 7 Neptune, 8 Pluto, 9 Moon (geocentric), 10 Sun, 11 nutations and the
 * librations, in km (items 0-10, about the solar-system barycentre except the Moon).
 * The reader holds one data record per thread and replaces it as requested dates move; the
 * file is opened on the first request (of any thread) and stays open.
 *
 * Which file: the name given to setEphemeris; with no name given, "JPLEPH" in the working
 * directory when it exists; otherwise the ephemeris bundled with the library (1960-2060):
 * the build tree's copy when it exists, else the installed copy (found from the library's own
 * place first, then in the configured prefix: telva_data.h).  A candidate of that search
 * that exists but cannot be used (a directory, a FIFO, an empty or damaged file) prints the
 * loader's message, if it has one, and the search goes on to the next.
 * ------------------------------------------------------------------------------------- */

/* Position (3 components) and velocity (3 components) of one ephemeris item. */
typedef struct {
    double Position[3];
    double Velocity[3];
} stateData;
typedef stateData stateType;

/* Header copies of the open ephemeris file (zero before a file has been read). */
TELVA_API extern double ss[3];         /* start and end Julian dates, days per record */
TELVA_API extern double jplau;         /* kilometres per AU of the file */
TELVA_API extern double em_ratio;      /* Earth/Moon mass ratio of the file */
TELVA_API extern double buffer[1018];  /* record 2: the values of the ephemeris constants */
TELVA_API extern int ipt[3][12];       /* per item: first coefficient (1-based), N, granules */
TELVA_API extern int lpt[3];           /* the same triple for the librations */

/* Statuses of Initialize_Ephemeris_64 and Initialize_Ephemeris. */
#define TELVA_EPH_LOAD_OK 0              /* loaded, ephemeris number 405 */
#define TELVA_EPH_LOAD_OPEN_OR_DENUM 1   /* open failed, or ephemeris number not 405 (the
                                            file is then used all the same) */
#define TELVA_EPH_LOAD_SHORT_TITLE 2     /* the file ends inside the title */
#define TELVA_EPH_LOAD_SHORT_NAMES 3     /* ... inside the constant names */
#define TELVA_EPH_LOAD_SHORT_SS 4        /* ... inside ss */
#define TELVA_EPH_LOAD_SHORT_NCON 5      /* ... inside the number of constants */
#define TELVA_EPH_LOAD_SHORT_AU 7        /* ... inside the AU (6 is not used) */
#define TELVA_EPH_LOAD_SHORT_EMRAT 8     /* ... inside the Earth/Moon mass ratio */
#define TELVA_EPH_LOAD_SHORT_IPT 9       /* ... inside the 36 item-triple values */
#define TELVA_EPH_LOAD_SHORT_DENUM 10    /* ... inside the ephemeris number */
#define TELVA_EPH_LOAD_SHORT_LPT 11      /* ... inside the libration triple */
#define TELVA_EPH_LOAD_SHORT_RECORD1 12  /* ... inside the rest of record 1 */
#define TELVA_EPH_LOAD_SHORT_RECORD2 13  /* ... inside record 2 */
#define TELVA_EPH_LOAD_BAD_HEADER 14     /* an item triple (or the libration triple) has N < 1
                                            or G < 1, more than 50 coefficients per granule
                                            (K x N), or reaches beyond the 1018 doubles */
#define TELVA_EPH_LOAD_NO_DATA 15        /* no whole first data record, or its span is not
                                            a positive finite number of days */

/* Opens an ephemeris file read-only and reads its header (record 1), the constants
 * (record 2, into buffer) and the first data record.  Only a regular file is opened, and
 * without waiting: a FIFO, a directory or a device fails like a file that does not exist.
 *   fileName  path of the file
 * Returns a TELVA_EPH_LOAD_* status.  Prints "\n Unable to open ephemeris file: NAME.\n"
 * when the open fails, and "\n Opened wrong file: NAME for ephemeris: 405.\n" for another
 * ephemeris number.  Each call starts afresh (a file opened before is closed); after a
 * failure the header copies keep what was read, and nothing is served until a load
 * succeeds.  jpleph calls it on the first request; callers rarely need to. */
TELVA_API int Initialize_Ephemeris_64(const char *fileName);

/* The same as Initialize_Ephemeris_64. */
TELVA_API int Initialize_Ephemeris(const char *fileName);

/* Replaces the held data record by the one that covers Time (Julian date, TDB); a date k
 * record spans before the held record's start loads the record that begins there, one k
 * spans after its end the record that ends there.  A date that is not finite or outside the
 * file, a failed read, or a record whose coefficients are not all finite leaves no record
 * held (the next request reads again).  On the calling thread's own held record. */
TELVA_API void Read_Coefficients(double Time);

/* Position (km) and velocity (km/s) of item Target (0 to 10) at Time (Julian date, TDB),
 * about the file's origin of that item, in the file's frame (the mean equator and equinox
 * of J2000.0).  Reads another record only when Time leaves the held one.  A Target outside
 * 0 to 10 prints "\n This function does not compute nutations or librations." and writes
 * nothing; so does nothing get written (silently) when the file cannot serve Time.  Use
 * jpleph or solarsystem to learn about failures. */
TELVA_API void Interpolate_State(double Time, int Target, stateType *Planet);

/* Position (km) of item Target (0 to 10) at Time, as Interpolate_State without velocity. */
TELVA_API void Interpolate_Position(double Time, int Target, double *Position);

/* The two nutation angles at Time (Target must be 11, otherwise it prints "\n This
 * function only computes nutations."), in the file's units (radians for DE405). */
TELVA_API void Interpolate_Nutation(double Time, int Target, double *Nutation);

/* The three libration angles at Time (Target must be 12, otherwise it prints "\n This
 * function only computes librations."), in the file's units (radians for DE405). */
TELVA_API void Interpolate_Libration(double Time, int Target, double *Libration);

/* Statuses of jpleph and solarsystem (ephemeris adds 10 to them).  On failure nothing is
 * written. */
#define TELVA_EPH_BAD_REQUEST 1   /* solarsystem: body not 1-11 or origin not 0-1; jpleph:
                                     targ not 0-10, cent not 10 or 11, or a null vector */
#define TELVA_EPH_NOT_LOADED 2    /* no ephemeris: the file failed to open or to load (the
                                     next request tries again) */
#define TELVA_EPH_OUT_OF_RANGE 3  /* date not finite or outside the span of the file */
#define TELVA_EPH_READ_FAILED 4   /* a data record could not be read, does not cover the date,
                                     or holds coefficients that are not finite (a damaged
                                     file) */

/* Names the ephemeris file to open.  Takes effect when called before the first successful
 * load (the first request, or a later one after a failed load); once a file is loaded it
 * stays.  Names of any length are kept; a null pointer returns to the default search. */
TELVA_API void setEphemeris(const char *file);

/* Position (AU) and velocity (AU/day) of item targ relative to centre cent, at jdt (Julian
 * date, TDB), in the file's frame.
 *   targ  0 to 10 as the file's items, except 2 the Earth (the Earth-Moon barycentre less
 *         the geocentric Moon / 82.30056) and 9 the Moon about the barycentre
 *   cent  10 the Sun, 11 the solar-system barycentre
 * Uses 149597870.691 km per AU.  Opens the file on first use.  Returns 0 or a TELVA_EPH_*
 * status. */
TELVA_API int jpleph(double jdt, int targ, int cent, double *pos, double *vel);

/* Position (AU) and velocity (AU/day) of a body at tjd (Julian date, TDB), referred to the
 * mean equator and equinox of J2000.0.
 *   body    1 Mercury, 2 Venus, 3 Earth, 4 Mars, 5 Jupiter, 6 Saturn, 7 Uranus, 8 Neptune,
 *           9 Pluto, 10 Sun, 11 Moon
 *   origin  0 the solar-system barycentre, 1 the centre of the Sun
 * Returns 0, or a TELVA_EPH_* status with pos and vel unwritten. */
TELVA_API short solarsystem(double tjd, short body, short origin, double *pos, double *vel);

/* Code that readeph always reports: there is no minor-planet theory in this library. */
#define TELVA_READEPH_NO_MINOR_PLANETS 9

/* The minor-planet hook: returns a newly allocated (malloc) array of 6 doubles, which the
 * caller releases with free, and sets *error.  When *error is 0 the array holds the
 * heliocentric position (AU) and velocity (AU/day) in the frame of solarsystem.  This
 * library has no minor-planet theory: it always returns six zeros with *error = 9. */
TELVA_API double *readeph(int mp, const char *name, double jd, int *error);

/* Statuses of set_body. */
#define TELVA_SET_BODY_BAD_TYPE 1    /* type not 0 or 1 (or a null record) */
#define TELVA_SET_BODY_BAD_NUMBER 2  /* type 0 and number not 1 to 11 */

/* Fills a body record.
 *   type     0 a major body of the ephemeris file, 1 a minor planet
 *   number   type 0: 1 to 11 as in solarsystem; type 1: the minor planet's number (any)
 *   name     stored with the first character in upper case and the rest in lower case,
 *            cut to 99 characters; a null pointer counts as ""
 * Returns 0 or a TELVA_SET_BODY_* status.  The record is first reset to type 0, number 0
 * and the name "  "; on status 1 it stays so, on status 2 it gets the type only. */
TELVA_API short set_body(short type, short number, const char *name, body *cel_obj);

/* Statuses of ephemeris: these, 10 + a status of solarsystem (11 a major-body number not
 * 1 to 11, 12 no ephemeris, 13 a date outside the file, 14 a damaged file), or 20 + the
 * code of readeph (29 for every minor planet here). */
#define TELVA_EPHEMERIS_BAD_ORIGIN 1  /* origin not 0 or 1 */
#define TELVA_EPHEMERIS_BAD_TYPE 2    /* type not 0 or 1 (or a null record) */
#define TELVA_EPHEMERIS_NO_MEMORY 3   /* an allocation failed (minor planets only) */

/* Position (AU) and velocity (AU/day) of the body that cel_obj names at tjd (Julian date,
 * TDB), relative to the solar-system barycentre (origin 0) or the centre of the Sun
 * (origin 1), in the frame of solarsystem.  Major bodies come from solarsystem, minor
 * planets from readeph (heliocentric, plus the Sun's barycentric state for origin 0).
 * Returns 0 or a status above; pos and vel are written only on success. */
TELVA_API short ephemeris(double tjd, const body *cel_obj, short origin, double *pos, double *vel);

/* ---------------------------------------------------------------------------------------
 * Catalogs and horizon
 * ------------------------------------------------------------------------------------- */

/* Fills a catalog entry from separate values.
 *   catalog    catalog code; the first 3 characters are kept (a null pointer counts as "")
 *   star_name  name; the first 50 characters are kept (a null pointer counts as "")
 *   star_num   star number
 *   ra, dec    right ascension (hours) and declination (degrees), mean equator and equinox
 *              of J2000.0
 *   pm_ra      proper motion in right ascension, seconds of time per Julian century
 *   pm_dec     proper motion in declination, arcseconds per Julian century
 *   parallax   arcseconds
 *   rad_vel    radial velocity, km/s, positive receding
 *   star       the record to fill; both texts are zero-terminated and zero-padded. */
TELVA_API void make_cat_entry(const char *catalog, const char *star_name, long star_num,
                              double ra, double dec, double pm_ra, double pm_dec, double parallax,
                              double rad_vel, cat_entry *star);

/* Carries a catalog entry to another epoch and/or another mean equator and equinox.
 *   option       1: proper motion only, along the star's linear space motion from date_incat
 *                to date_newcat, the equator and equinox unchanged; 2: precession only (IAU
 *                1976), position and space motion rotated from the mean equator and equinox
 *                of date_incat to those of date_newcat, the epoch unchanged; 3: proper motion
 *                then precession; any other value: neither (the entry only passes through
 *                its vector form and gets the new code)
 *   date_incat   epoch and equinox of incat, date_newcat those of the result: a value of
 *                10000 or more is a Julian date, a smaller one a Julian epoch in years
 *                (2000.0 is J2000.0, Julian date 2451545.0)
 *   incat        the entry to read
 *   newcat_id    catalog code of the result; the first 3 characters are kept
 *   newcat       the entry to write; may be the same record as incat
 * A parallax of 0 or below is taken as 1e-7 arcseconds; a result parallax of 1.01e-7
 * arcseconds or less is stored as 0, and the entry then keeps its input radial velocity.
 * The name (its first 50 characters) and the number are copied from incat.  A place exactly
 * on a celestial pole gets right ascension 0 and proper motion in right ascension 0.  An
 * infinite parallax, or a position that comes out not finite (infinite motions or dates, a
 * distance that overflows) or at zero distance, makes every number of the result NaN. */
TELVA_API void transform_cat(short option, double date_incat, const cat_entry *incat,
                             double date_newcat, const char *newcat_id, cat_entry *newcat);

/* Converts a Hipparcos entry at epoch J1991.25 into an FK5 entry at J2000.0 (catalog code
 * "FK5").  hipparcos is in Hipparcos units: ra and dec in degrees, promora in mas/yr on the
 * great circle (times cos dec), promodec in mas/yr, parallax in mas, radialvelocity in km/s.
 * The positions are taken as referred to the equator and equinox of J2000.0 already, so only
 * the epoch changes (transform_cat option 1).  fk5 is in the units of cat_entry and may be the
 * same record as hipparcos. */
TELVA_API void transform_hip(const cat_entry *hipparcos, cat_entry *fk5);

/* Atmospheric refraction, in degrees, for an observed (refracted) zenith distance zd_obs
 * (degrees): the amount by which refraction raises the object (Bennett's formula).
 *   location    the site: height (m) for the standard atmosphere, or temperature (Celsius)
 *               and pressure (millibars)
 *   ref_option  2: the site's own temperature and pressure; any other value: a standard
 *               atmosphere of 1010 * exp(-height / 9100) millibars and 283 K
 * Returns 0 for zd_obs below 0.1 or above 91.0 degrees; otherwise NaN for a NaN zd_obs or
 * when the weather used (height, or temperature and pressure) is not finite. */
TELVA_API double refract(const site_info *location, short ref_option, double zd_obs);

/* Zenith distance and azimuth of a topocentric place for an observer, with refraction
 * if asked, and the place that refraction displaces the object to.
 *   tjd         TT Julian date
 *   deltat      TT - UT1, seconds
 *   x, y        polar motion, arcseconds (as pnsw takes them); 0, 0 for none
 *   location    the site: latitude and longitude (degrees), and the weather for refract
 *   ra, dec     topocentric right ascension (hours) and declination (degrees), true equator
 *               and equinox of date
 *   ref_option  0: no refraction; 1 (or any value but 0 and 2): standard atmosphere;
 *               2: the site's temperature and pressure (see refract)
 *   zd          zenith distance, degrees, refracted unless ref_option is 0
 *   az          azimuth, degrees from north through east, 0 <= az < 360
 *   rar, decr   the place displaced by refraction, hours and degrees, true equator and
 *               equinox of date; ra and dec unchanged where there is no refraction:
 *               ref_option 0, or a zenith distance above 91 or below 0.1 degrees
 * The refracted zenith distance comes from a fixed-point iteration that stops when two
 * estimates agree within 5e-5 degrees; it takes a few steps for physical weather.  After
 * 100 steps without agreement (weather far outside the physical range) zd is the last
 * estimate.  At the zenith or the nadir az is left as the caller set it.  A NaN date, polar
 * motion, site position or place makes zd and az NaN, and with refraction rar and decr too;
 * with refraction, NaN or infinite weather makes zd, rar and decr NaN above the horizon. */
TELVA_API void equ2hor(double tjd, double deltat, double x, double y, const site_info *location,
                       double ra, double dec, short ref_option, double *zd, double *az,
                       double *rar, double *decr);

#ifdef __cplusplus
}
#endif

#endif /* TELVA_H */
