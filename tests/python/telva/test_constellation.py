"""telva.constellation: the named stars against the constellations of their designations,
the constellations' published areas, places beside boundaries, the poles, the wrap of right ascension, masks and refusals.

    PYTHONPATH=build/python3 /usr/bin/python3 -m pytest tests/python/telva/test_constellation.py
"""
import os

import numpy as np
import pytest

import telva

DATA = os.path.join(os.path.dirname(__file__), "..", "..", "..", "data")

# The bright stars of data/bright_stars.tsv by their Bayer designations (Yale Bright Star
# Catalogue; IAU Catalog of Star Names).
BRIGHT = {
    "Diphda": "Cet", "Achernar": "Eri", "Hamal": "Ari", "Polaris": "UMi", "Mirfak": "Per",
    "Aldebaran": "Tau", "Rigel": "Ori", "Capella": "Aur", "Bellatrix": "Ori", "Elnath": "Tau",
    "Alnilam": "Ori", "Alnitak": "Ori", "Betelgeuse": "Ori", "Menkalinan": "Aur", "Mirzam": "CMa",
    "Canopus": "Car", "Alhena": "Gem", "Sirius": "CMa", "Adara": "CMa", "Wezen": "CMa",
    "Castor": "Gem", "Procyon": "CMi", "Pollux": "Gem", "Avior": "Car", "Miaplacidus": "Car",
    "Alphard": "Hya", "Regulus": "Leo", "Algieba": "Leo", "Dubhe": "UMa", "Acrux": "Cru",
    "Gacrux": "Cru", "Mimosa": "Cru", "Alioth": "UMa", "Spica": "Vir", "Alcaid": "UMa",
    "Agena": "Cen", "Menkent": "Cen", "Arcturus": "Boo", "Rigil Kentaurus": "Cen",
    "Antares": "Sco", "Atria": "TrA", "Shaula": "Sco", "Kaus Australis": "Sgr", "Vega": "Lyr",
    "Nunki": "Sgr", "Altair": "Aql", "Peacock": "Pav", "Deneb": "Cyg", "Alnair": "Gru",
    "Fomalhaut": "PsA",
}


# The constellations' areas in square degrees (Delporte 1930, as the IAU publishes them); they
# add up to the whole sky, 41,252.96 square degrees.
AREAS = dict(
    Hya=1302.844, Vir=1294.428, UMa=1279.660, Cet=1231.411, Her=1225.148, Eri=1137.919,
    Peg=1120.794, Dra=1082.952, Cen=1060.422, Aqr=979.854, Oph=948.340, Leo=946.964, Boo=906.831,
    Psc=889.417, Sgr=867.432, Cyg=803.983, Tau=797.249, Cam=756.828, And=722.278, Pup=673.434,
    Aur=657.438, Aql=652.473, Ser=636.928, Per=614.997, Cas=598.407, Ori=594.120, Cep=587.787,
    Lyn=545.386, Lib=538.052, Gem=513.761, Cnc=505.872, Vel=499.649, Sco=496.783, Car=494.184,
    Mon=481.569, Scl=474.764, Phe=469.319, CVn=465.194, Ari=441.395, Cap=413.947, For=397.502,
    Com=386.475, CMa=380.118, Pav=377.666, Gru=365.513, Lup=333.683, Sex=313.515, Tuc=294.557,
    Ind=294.006, Oct=291.045, Lep=290.291, Lyr=286.476, Crt=282.398, Col=270.184, Vul=268.165,
    UMi=255.864, Tel=251.512, Hor=248.885, Pic=246.739, PsA=245.375, Hyi=243.035, Ant=238.901,
    Ara=237.057, LMi=231.956, Pyx=220.833, Mic=209.513, Aps=206.327, Lac=200.688, Del=188.549,
    Crv=183.801, CMi=183.367, Dor=179.173, CrB=178.710, Nor=165.290, Men=153.484, Vol=141.354,
    Mus=138.355, Tri=131.847, Cha=131.592, CrA=127.696, Cae=124.865, Ret=113.936, TrA=109.978,
    Sct=109.114, Cir=93.353, Sge=79.932, Equ=71.641, Cru=68.447)


def table(name):
    with open(os.path.join(DATA, name), encoding="utf-8") as f:
        lines = [l.rstrip("\n").split("\t") for l in f if l.strip() and not l.startswith("#")]
    return lines


def test_bright_stars():
    rows = table("bright_stars.tsv")
    assert {r[0] for r in rows} == set(BRIGHT)
    got = telva.constellation(np.array([float(r[1]) for r in rows]), np.array([float(r[2]) for r in rows]))
    wrong = [(r[0], g, BRIGHT[r[0]]) for r, g in zip(rows, got) if g != BRIGHT[r[0]]]
    assert not wrong


def test_designated_stars_of_the_naked_eye_catalog():
    # A variable star's name is given by the constellation its place lies in under the IAU
    # boundaries, so every one must agree.  Bayer's Greek letters were given before the
    # boundaries were drawn, and the boundaries of 1930 were drawn round them: they agree too
    # (the Latin letters, some of them later astronomers', are taken as Flamsteed numbers are).
    # Flamsteed numbers are older still and a few stars fell to a neighbour: 10 UMa lies in
    # Lynx and 41 Lyn in Ursa Major, among others; at most a few per cent may disagree.  The
    # suspected variables' NSV numbers name no constellation, and are left out.
    head, *rows = table("stars.tsv")
    col = {c: i for i, c in enumerate(head)}
    rows = [r for r in rows if r[col["con"]]]
    ra = np.array([float(r[col["ra"]]) / 15.0 for r in rows])
    dec = np.array([float(r[col["dec"]]) for r in rows])
    got = telva.constellation(ra, dec)
    by_kind = {"variable": [], "bayer": [], "flamsteed": []}
    for r, g in zip(rows, got):
        for kind in ("variable", "bayer", "flamsteed"):
            d = r[col[kind]]
            if kind == "bayer" and d and not "\u0391" <= d[0] <= "\u03c9":
                continue
            if d and not d.startswith("NSV"):
                by_kind[kind].append((r[col["hip"]], r[col[kind]], r[col["con"]], g))
                break  # the first designation a star has decides
    wrong = {k: [x for x in v if x[2] != x[3]] for k, v in by_kind.items()}
    assert len(by_kind["bayer"]) > 1300 and len(by_kind["variable"]) > 200
    assert not wrong["variable"], wrong["variable"][:10]
    assert not wrong["bayer"], wrong["bayer"][:10]
    assert len(wrong["flamsteed"]) < 0.03 * len(by_kind["flamsteed"]), wrong["flamsteed"][:20]
    flam = {(r[col["flamsteed"]], r[col["con"]]): g for r, g in zip(rows, got) if r[col["flamsteed"]]}
    assert flam[("10", "UMa")] == "Lyn" and flam[("41", "Lyn")] == "UMa"


def test_areas():
    # Places spread evenly over the sphere (a fixed draw): each constellation gets its share
    # of them, its area, within 4.5 standard deviations of the draw's own scatter.
    assert abs(sum(AREAS.values()) - 41252.96) < 0.05
    rng = np.random.default_rng(1875)
    n = 2_000_000
    ra = rng.uniform(0.0, 24.0, n)
    dec = np.degrees(np.arcsin(rng.uniform(-1.0, 1.0, n)))
    names, counts = np.unique(telva.constellation(ra, dec), return_counts=True)
    assert sorted(names) == sorted(AREAS)
    off = []
    for name, count in zip(names, counts):
        p = AREAS[name] / 41252.96
        sigma = (n * p * (1.0 - p)) ** 0.5
        if abs(count - n * p) > 4.5 * sigma:
            off.append((name, count * 41252.96 / n, AREAS[name]))
    assert not off


@pytest.mark.parametrize("ra, dec, con", [
    (0.0, 90.0, "UMi"), (17.3, 90.0, "UMi"), (0.0, -90.0, "Oct"), (5.0, -90.0, "Oct"),
    # ra 0 and 24 are one hour circle; a little either side of it, still Andromeda at +40.
    (0.0, 40.0, "And"), (24.0, 40.0, "And"), (-24.0, 40.0, "And"), (23.9999, 40.0, "And"),
    (-0.0001, 40.0, "And"),
    # Stars beside boundaries: Alpheratz (Alpha And, once Delta Peg) is And; Elnath (Beta Tau,
    # once Gamma Aur) is Tau; Algenib (Gamma Peg) is Peg.
    (0.13979, 29.0904, "And"), (5.43820, 28.6075, "Tau"), (0.22060, 15.1836, "Peg"),
])
def test_places(ra, dec, con):
    assert telva.constellation(ra, dec) == con
    assert isinstance(telva.constellation(ra, dec), str)


def test_arrays_masks_and_refusals():
    ra = np.array([[5.9195, 6.7525], [18.6156, 14.2610]])
    dec = np.array([[7.4071, -16.7161], [38.7837, 19.1824]])
    got = telva.constellation(ra, dec)
    assert got.shape == (2, 2) and got.tolist() == [["Ori", "CMa"], ["Lyr", "Boo"]]
    # Broadcast: one declination for many right ascensions.
    assert telva.constellation(np.array([0.0, 12.0]), 89.9).tolist() == ["UMi", "UMi"]
    # A masked element is not computed, and comes out masked.
    m = telva.constellation(np.ma.masked_array(ra[0], mask=[False, True]), np.array([7.4071, np.nan]))
    assert m.mask.tolist() == [False, True] and m[0] == "Ori" and m.data[1] == ""
    for bad_ra, bad_dec, message in [(np.nan, 0.0, "no place"), (0.0, np.nan, "no place"),
                                     (1.0, 91.0, "outside"), (90.0, 0.0, "hours")]:
        with pytest.raises(ValueError, match=message):
            telva.constellation(bad_ra, bad_dec)
        assert telva.constellation(np.array([5.9195, bad_ra]), np.array([7.4071, bad_dec]),
                                   errors="nan").tolist() == ["Ori", ""]
    with pytest.raises(ValueError, match="element 1"):
        telva.constellation(np.array([1.0, np.nan]), 0.0)
    with pytest.raises(ValueError, match="errors"):
        telva.constellation(1.0, 0.0, errors="ignore")
