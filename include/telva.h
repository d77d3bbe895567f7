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
 * The library keeps a few process-wide caches (Earth state, nutation, the ephemeris file and
 * its held record).  It starts no thread and takes no lock: callers on several threads must
 * serialise their calls.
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
 * ------------------------------------------------------------------------------------- */

/* Julian date of a Gregorian calendar date (proleptic, astronomical year numbering) and hour. */
TELVA_API double julian_date(short year, short month, short day, double hour);

/* Gregorian calendar date and hour of a Julian date. */
TELVA_API void cal_date(double tjd, short *year, short *month, short *day, double *hour);

/* Greenwich sidereal time in hours, 0 <= gst < 24, for the UT1 date jd_high + jd_low.
 * ee = 0 gives mean sidereal time; the equation of the equinoxes (seconds of time) from
 * earthtilt gives apparent sidereal time. */
TELVA_API void sidereal_time(double jd_high, double jd_low, double ee, double *gst);

/* TT Julian date and TDB - TT in seconds for a TDB Julian date. */
TELVA_API void tdb2tdt(double tdb, double *tdtjd, double *secdiff);

/* Rotates pos from the mean equator and equinox of tjd1 to those of tjd2 (IAU 1976).
 * pos2 must not alias pos. */
TELVA_API void precession(double tjd1, const double *pos, double tjd2, double *pos2);

/* The five fundamental arguments (radians, 0 <= a < 2 pi) at t Julian centuries from J2000.0. */
TELVA_API void fund_args(double t, double *a);

/* Nutation in longitude and obliquity (arcseconds), 1980 IAU theory, at t Julian centuries
 * (TDB) from J2000.0.  Returns 0. */
TELVA_API short nutation_angles(double t, double *longnutation, double *obliqnutation);

/* Mean and true obliquity (degrees), equation of the equinoxes (seconds of time) and nutation
 * in longitude and obliquity including the pole offsets (arcseconds) at a TDB Julian date. */
TELVA_API void earthtilt(double tjd, double *mobl, double *tobl, double *eq, double *dpsi,
                         double *deps);

/* Sets the celestial pole offsets (arcseconds) added by every later earthtilt call. */
TELVA_API void cel_pole(double del_dpsi, double del_deps);

/* Nutation rotation at a TDB Julian date: fn = FN0 mean to true, nonzero true to mean.
 * pos2 must not alias pos.  Returns 0. */
TELVA_API short nutate(double tjd, short fn, const double *pos, double *pos2);

/* Rotation by the sidereal time st (hours) about the pole; pos2 must not alias pos1. */
TELVA_API void spin(double st, const double *pos1, double *pos2);

/* Polar motion x, y (arcseconds); pos2 must not alias pos1. */
TELVA_API void wobble(double x, double y, const double *pos1, double *pos2);

/* Terrestrial vector vece to the celestial frame (polar motion, Earth rotation, nutation,
 * precession to J2000.0).  vecs may alias vece. */
TELVA_API void pnsw(double tjd, double gast, double x, double y, const double *vece, double *vecs);

/* Geocentric position (AU) and velocity (AU/day) of an observer at sidereal time st (hours). */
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
 * ignore the status and return the angles written. */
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
 * (|cos| > 0.9999999999) is left unchanged: there is no tapering.  Returns 0. */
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

#define TELVA_MEAN_STAR_UNSETTLED 1         /* mean_star: 21 apparent places, not settled */
#define TELVA_MEAN_STAR_APP_STAR_OFFSET 10  /* mean_star: added to a failing app_star's status */

/* Mean place at J2000.0 of a star without proper motion, parallax or radial velocity that
 * has the given apparent place, by fixed-point iteration on app_star.
 *   tjd        TT Julian date of the apparent place
 *   earth      home body, passed to app_star
 *   ra, dec    apparent place, hours and degrees, true equator and equinox of tjd
 *   mra, mdec  out: mean place, hours in [0, 24) and degrees, mean equator and equinox of
 *              J2000.0
 * The iteration stops as soon as either coordinate moves by less than 1e-10 hour or 1e-9
 * degree; it makes at most 21 calls of app_star.  Returns 0; TELVA_MEAN_STAR_UNSETTLED with
 * mra = mdec = 0 after 21 calls; or app_star's status + TELVA_MEAN_STAR_APP_STAR_OFFSET (for
 * example 11 for an earth number outside 1 to 11) with mra = mdec = 0.  A NaN place comes
 * back as NaN. */
TELVA_API short mean_star(double tjd, const body *earth, double ra, double dec, double *mra,
                          double *mdec);

/* --- Planet places ---------------------------------------------------------------------- */

#define TELVA_PLANET_EARTH_OFFSET 10 /* planet places: added to a failing get_earth's status */
#define TELVA_PLANET_LIGHTTIME_UNSETTLED 90 /* planet places: light time did not settle */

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
 * absurd input).  On failure ra = dec = dis = 0.  A NaN date ends the iteration and gives a
 * NaN place. */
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
 * ------------------------------------------------------------------------------------- */

/* Position (3 components) and velocity (3 components) of one ephemeris item. */
typedef struct {
    double Position[3];
    double Velocity[3];
} stateData;
typedef stateData stateType;

/* Header copies of the open ephemeris file. */
TELVA_API extern double ss[3];         /* start and end Julian dates, days per record */
TELVA_API extern double jplau;         /* kilometres per AU of the file */
TELVA_API extern double em_ratio;      /* Earth/Moon mass ratio of the file */
TELVA_API extern double buffer[1018];  /* record 2: the values of the ephemeris constants */
TELVA_API extern int ipt[3][12];       /* per item: first coefficient (1-based), N, granules */
TELVA_API extern int lpt[3];           /* the same triple for the librations */

TELVA_API int Initialize_Ephemeris_64(const char *fileName);
TELVA_API int Initialize_Ephemeris(const char *fileName);
TELVA_API void Read_Coefficients(double Time);

TELVA_API void Interpolate_State(double Time, int Target, stateType *Planet);
TELVA_API void Interpolate_Position(double Time, int Target, double *Position);
TELVA_API void Interpolate_Nutation(double Time, int Target, double *Nutation);
TELVA_API void Interpolate_Libration(double Time, int Target, double *Libration);

TELVA_API void setEphemeris(const char *file);
TELVA_API int jpleph(double jdt, int targ, int cent, double *pos, double *vel);
TELVA_API short solarsystem(double tjd, short body, short origin, double *pos, double *vel);
TELVA_API double *readeph(int mp, const char *name, double jd, int *error);

TELVA_API short set_body(short type, short number, const char *name, body *cel_obj);
TELVA_API short ephemeris(double tjd, const body *cel_obj, short origin, double *pos, double *vel);

/* ---------------------------------------------------------------------------------------
 * Catalogs and horizon
 * ------------------------------------------------------------------------------------- */

TELVA_API void make_cat_entry(const char *catalog, const char *star_name, long star_num,
                              double ra, double dec, double pm_ra, double pm_dec, double parallax,
                              double rad_vel, cat_entry *star);
TELVA_API void transform_cat(short option, double date_incat, const cat_entry *incat,
                             double date_newcat, const char *newcat_id, cat_entry *newcat);
TELVA_API void transform_hip(const cat_entry *hipparcos, cat_entry *fk5);

TELVA_API double refract(const site_info *location, short ref_option, double zd_obs);
TELVA_API void equ2hor(double tjd, double deltat, double x, double y, const site_info *location,
                       double ra, double dec, short ref_option, double *zd, double *az,
                       double *rar, double *decr);

#ifdef __cplusplus
}
#endif

#endif /* TELVA_H */
