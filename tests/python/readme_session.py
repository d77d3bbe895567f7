from __future__ import print_function
import telvac

# A site, a star, and the Earth and the Sun as bodies.
site = telvac.new_Location()
telvac.Location_lat_set(site, 52.38)    # degrees north
telvac.Location_lon_set(site, 9.72)     # degrees east
telvac.Location_h_set(site, 60.0)       # metres
telvac.Location_temp_set(site, 12.0)    # degrees Celsius
telvac.Location_pres_set(site, 1005.0)  # millibars

star = telvac.new_Cat()
telvac.Cat_catalog_set(star, "FK5")
telvac.Cat_starname_set(star, "Polaris")
telvac.Cat_starnumber_set(star, 907)
telvac.Cat_ra_set(star, 2.5303010278)        # hours, J2000.0
telvac.Cat_dec_set(star, 89.2641094444)      # degrees
telvac.Cat_promora_set(star, 19.8770)        # seconds of time per century
telvac.Cat_promodec_set(star, -1.520)        # arcseconds per century
telvac.Cat_parallax_set(star, 0.0070)        # arcseconds
telvac.Cat_radialvelocity_set(star, -17.0)   # km/s

earth = telvac.new_Body()
telvac.Body_type_set(earth, 0)
telvac.Body_number_set(earth, 3)
telvac.Body_name_set(earth, "Earth")
sun = telvac.new_Body()
telvac.Body_type_set(sun, 0)
telvac.Body_number_set(sun, 10)
telvac.Body_name_set(sun, "Sun")

tjd = telvac.Cal2JD(2024, 3, 20, 12.0)  # TT
deltat = 69.2                           # TT - UT1, seconds

status, ra, dec = telvac.AppStar(tjd, earth, star)
print("apparent    Polaris  %d  ra %.9f h  dec %.8f deg" % (status, ra, dec))
status, ra, dec = telvac.TopoStar(tjd, earth, deltat, star, site)
print("topocentric Polaris  %d  ra %.9f h  dec %.8f deg" % (status, ra, dec))
zd, az, rar, decr = telvac.Equ2Hor(tjd, deltat, 0.0, 0.0, site, ra, dec, 1)
print("horizon     Polaris  zd %.6f deg  az %.6f deg" % (zd, az))

status, ra, dec, dis = telvac.AppPlanet(tjd, sun, earth)
print("apparent    Sun      %d  ra %.9f h  dec %.8f deg  %.9f AU" % (status, ra, dec, dis))
status, ra, dec, dis = telvac.TopoPlanet(tjd, sun, earth, deltat, site)
print("topocentric Sun      %d  ra %.9f h  dec %.8f deg  %.9f AU" % (status, ra, dec, dis))
zd, az, rar, decr = telvac.Equ2Hor(tjd, deltat, 0.0, 0.0, site, ra, dec, 1)
print("horizon     Sun      zd %.6f deg  az %.6f deg" % (zd, az))

# Read the catalog entry back.
print("%s %d %s  ra %.10f h  dec %.10f deg" % (
    telvac.Cat_catalog_get(star), telvac.Cat_starnumber_get(star),
    telvac.Cat_starname_get(star), telvac.Cat_ra_get(star), telvac.Cat_dec_get(star)))

# Free the records.
telvac.delete_Cat(star)
telvac.delete_Location(site)
telvac.delete_Body(earth)
telvac.delete_Body(sun)
