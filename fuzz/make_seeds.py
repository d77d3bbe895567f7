#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The kernel seeds are the small little-endian kernel of the tests' writer
(fuzz/corpus/fuzz_spk/ltl-1-record.bsp, from tests/spk_fixture/write_spk.cpp) re-packed into
the hostile kernels of the kernel tests: series of 51 and 100 coefficients, coefficients of
1e308, summary chains that loop.  The ephemeris seeds are small files of the binary DE405
layout built from the first records of JPL's ASCII distribution in data/de405 (or ../shared/ephemeris/de405), plus damaged
variants; the converter seeds are cut-down ASCII texts; the pointer-string seeds are handles
in the input format of the pointer-string target.  Run it again after changing it; the
corpora are committed.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
RECORD = 1018
RECORD_BYTES = RECORD * 8


def ascii_dir():
    for d in (os.path.join(ROOT, "data", "de405"),
              os.path.join(ROOT, "..", "shared", "ephemeris", "de405")):
        if os.path.exists(os.path.join(d, "header.405")):
            return d
    sys.exit("no header.405 found")


def read_records(path, count):
    """The first `count` data records of an ascp file, as lists of 1018 floats."""
    records, values = [], []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2 and parts[1] == "1018" and "D" not in line:
                if values:
                    records.append(values[:RECORD])
                    if len(records) == count:
                        return records
                values = []
                continue
            values.extend(float(p.replace("D", "E")) for p in parts)
    records.append(values[:RECORD])
    return records[:count]


def header_record(ss, ipt, lpt, denum=405):
    out = bytearray()
    out += b"JPL Planetary Ephemeris DE405/DE405 (fuzz seed)".ljust(252, b" ")
    out += b"".join(n.ljust(6).encode() for n in ["DENUM", "LENUM", "TDATEF"] + [""] * 397)
    out += struct.pack("<3d", *ss)
    out += struct.pack("<i", 156)
    out += struct.pack("<d", 149597870.691)
    out += struct.pack("<d", 81.30056)
    for i in range(12):
        out += struct.pack("<3i", *ipt[i])
    out += struct.pack("<i", denum)
    out += struct.pack("<3i", *lpt)
    out += b"\0" * (RECORD_BYTES - len(out))
    assert len(out) == RECORD_BYTES
    return bytes(out)


def pack_record(values):
    return struct.pack("<%dd" % RECORD, *values)


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def ephemeris_seeds(src):
    ipt = [(3, 14, 4), (171, 10, 2), (231, 13, 2), (309, 11, 1), (342, 8, 1), (366, 7, 1),
           (387, 6, 1), (405, 6, 1), (423, 6, 1), (441, 13, 8), (753, 11, 2), (819, 10, 4)]
    lpt = (899, 10, 4)
    recs = read_records(os.path.join(src, "ascp2000.405"), 2)
    ss = (recs[0][0], recs[-1][1], recs[0][1] - recs[0][0])
    constants = pack_record([405.0] + [0.0] * (RECORD - 1))
    good = header_record(ss, ipt, lpt) + constants + b"".join(pack_record(r) for r in recs)
    write("fuzz_ephemeris", "two_records", good)
    write("fuzz_ephemeris", "one_record", good[:3 * RECORD_BYTES])
    write("fuzz_ephemeris", "wrong_number_406",
          header_record(ss, ipt, lpt, denum=406) + constants + pack_record(recs[0]))
    write("fuzz_ephemeris", "cut_in_au", good[:2684])
    write("fuzz_ephemeris", "header_only", good[:2 * RECORD_BYTES])
    write("fuzz_ephemeris", "cut_in_record", good[:3 * RECORD_BYTES + 100])
    bad_ipt = list(ipt)
    bad_ipt[9] = (1010, 13, 8)  # the Moon's coefficients would run past the record
    write("fuzz_ephemeris", "triple_outside_record",
          header_record(ss, bad_ipt, lpt) + constants + pack_record(recs[0]))
    zero_g = list(ipt)
    zero_g[3] = (309, 11, 0)
    write("fuzz_ephemeris", "zero_granules",
          header_record(ss, zero_g, lpt) + constants + pack_record(recs[0]))
    gap = list(recs[1])
    gap[0] += 64.0
    gap[1] += 64.0
    write("fuzz_ephemeris", "records_not_contiguous",
          header_record(ss, ipt, lpt) + constants + pack_record(recs[0]) + pack_record(gap))
    # Valid header and layout, but coefficients that are not finite: the record is refused.
    for name, value in (("nan_coefficient", float("nan")), ("inf_coefficient", float("inf"))):
        spoilt = list(recs[1])
        spoilt[ipt[4][0] - 1 + 1] = value  # Jupiter, x, degree 1
        write("fuzz_ephemeris", name,
              header_record(ss, ipt, lpt) + constants + pack_record(recs[0]) + pack_record(spoilt))


def record_texts(path, wanted):
    """The text of the records numbered in wanted (1-based, in file order) of an ascp file."""
    out, current, number = [], [], None
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2 and parts[1] == "1018" and "D" not in line:
                if number in wanted:
                    out.append("".join(current))
                number, current = int(parts[0]), []
                if number > max(wanted):
                    break
            current.append(line)
    if number in wanted and len(out) < len(wanted):
        out.append("".join(current))
    return out


def converter_seeds(src):
    # The target splits its input at NUL bytes: header text, then the data texts in order.
    with open(os.path.join(src, "header.405")) as f:
        header = f.read()
    first, second, third = record_texts(os.path.join(src, "ascp2000.405"), (1, 2, 3))
    join = lambda *parts: "\0".join(parts).encode()
    write("fuzz_de405_convert", "one_record", join(header, first))
    write("fuzz_de405_convert", "two_files_seam", join(header, first, first))
    write("fuzz_de405_convert", "gap", join(header, first + third))
    write("fuzz_de405_convert", "out_of_order", join(header, second + first))
    write("fuzz_de405_convert", "malformed_number", join(header, first.replace("D+07", "X+07", 1)))
    write("fuzz_de405_convert", "header_only", join(header))
    cut = header[:header.index("GROUP   1050")]
    write("fuzz_de405_convert", "missing_group", join(cut, first))
    # Input that is no JPL text: refused where it shows.  (NUL itself splits the input.)
    write("fuzz_de405_convert", "control_byte", join(header, first.replace("D+07", "D+\x0107", 1)))
    write("fuzz_de405_convert", "long_line", join(header, "1" * 1500 + "\n" + first))
    write("fuzz_de405_convert", "blank_run", join(header, "\n" * 1001 + first))
    # A title that opens the file with a kernel's identification word: refused.
    write("fuzz_de405_convert", "kernel_word_title",
          join(header.replace("JPL Planetary Ephemeris", "DAF/SPK Planetary Ephemeris", 1), first))
    write("fuzz_de405_convert", "crlf_line_ends", join(header.replace("\n", "\r\n"),
                                                       first.replace("\n", "\r\n")))


def pointer_seeds():
    # The target reads, from the front: the text, the expected type string, the type string
    # of the round trip, then registry and record steps; integers come from the back.
    # A backslash followed by any other byte ends a string; "\\" is a backslash.
    def s(*parts):
        return b"\\ ".join(p.encode() for p in parts) + b"\\ "
    seeds = {
        "body_handle": s("_1a2b_body_p", "_body_p", "_body_p"),
        "null": s("NULL", "_cat_entry_p", "_site_info_p"),
        "uppercase_digits": s("_1A2B_body_p", "_body_p", "_body_p"),
        "other_type": s("_1a2b_cat_entry_p", "_body_p", "_cat_entry_p"),
        "no_digits": s("__body_p", "_body_p", ""),
        "too_many_digits": s("_ffffffffffffffffff1_body_p", "_body_p", "_body_p"),
        "unsigned_long": s("_10_unsigned_long_p", "_long_p", "_long_p"),
        "short_refused": s("_10_short_p", "_long_p", "_short_p"),
        "trailing": s("_1a2b_body_px", "_body_p", "_body_p"),
    }
    for name, data in seeds.items():
        write("fuzz_pointer_string", name, data + b"\x01\x02\x03\x04\x05\x06\x07\x08" * 4)


def minor_element_seeds():
    # The first byte chooses the format (fuzz_minor_elements.cpp): 1 MPCORB, 2 MPC comets,
    # 3 SBDB JSON, 4 SBDB CSV.  Rows whose elements give no state at their epoch, and names
    # that are Latin-1 or cut inside a UTF-8 character.
    comet = b"0002P         2017 03 10.0367  0.335950  0.848339  186.5473  334.5678   11.7814  20151001  15.4  4.0  "
    csv = b"full_name,epoch,e,q,i,om,w,tp\n"
    orbit = b",2460000.5,0.23,2.1,34.8,173,310,2459900.5\n"
    seeds = {
        "csv_q_tiny": b"\x04" + csv + b"1 Ceres,2460000.5,0.0785,2.55,10.6,80.3,73.5,2459800.5\n"
                      b"2 Pallas,2460000.5,0.23,1e-300,34.8,173,310,2459900.5\n",
        "json_q_tiny": b"\x03" + b'{"fields":["full_name","epoch","e","q","i","om","w","tp"],"data":'
                       b'[["2 Pallas","2460000.5","0.23","1e-300","34.8","173","310","2459900.5"]]}',
        "comet_q_tiny": b"\x02" + comet.replace(b"0.335950 ", b"1e-300   ") + b"2P/Encke\n",
        "csv_latin1": b"\x04" + csv + b"Mus\xe9e" + orbit,
        "csv_utf8_cut_at_99": b"\x04" + csv + b"x" * 98 + b"\xc3" + orbit,
        "comet_latin1": b"\x02" + comet + b"C/2020 F3 (Jos\xe9)\n",
        "comet_utf8_cut": b"\x02" + comet + b"C/2020 F3 (\xe2\x82\n",
    }
    # MPCORB: a header closed by dashes, then real rows and damaged ones (a bad packed
    # designation and epoch, letters in e, a cut line, e = 1), and one without a header.
    ceres = (b"00001    3.33  0.12 K2289 334.32717   73.53163   80.26644   10.58680  0.0786358  0.21418055"
             b"   2.7666190  0 MPO000000  1000  10 1990-2022 0.50 M-v 30h MPCW       0000      (1) Ceres"
             b"                   20220801\n")
    unnumbered = (b"K21GC2U  7.45       K2289 352.45036   17.73867  198.74276   11.57431  0.3232539  0.00210032"
                  b"  60.3873358  0 MPO000000  1000  10 1990-2022 0.50 M-v 30h MPCW       0000      2021 GU122\n")
    header = b"MPCORB\n\nDes'n     H     G   Epoch     M\n" + b"-" * 202 + b"\n"
    seeds["mpcorb_header_and_bad_lines"] = (
        b"\x01" + header + ceres + unnumbered + b"0 001" + ceres[5:] + ceres[:20] + b"K22Z9" + ceres[25:]
        + ceres[:70] + b"0.07x6358" + ceres[79:] + ceres[:90] + b"\n" + ceres[:70] + b"1.0000000" + ceres[79:])
    seeds["mpcorb_auto_no_header"] = b"\x00" + b"not an orbit\r\n" + ceres.replace(b"\n", b"\r\n") + unnumbered
    for name, data in seeds.items():
        write("fuzz_minor_elements", name, data)


def satellite_element_seeds():
    # The first byte chooses the reader (fuzz_satellite_elements.cpp): 0 told from the text,
    # 1 TLE, 2 OMM CSV, 3 OMM XML, 4 OMM JSON, 5 the two-line parser (bit 3: checksums
    # checked).  Sets of the verification orbits (near-Earth, deep-space, resonant, Alpha-5)
    # and the damaged forms of the hostile rows.
    vanguard = (b"1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753\n"
                b"2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667\n")
    molniya = (b"1 04632U 70093B   04031.91070959 -.00000084  00000-0  10000-3 0  9955\n"
               b"2 04632  11.4628 273.1101 1450506 207.6000 143.9350  1.20231981 44145\n")
    decaying = (b"1 29141U 85108AA  06170.26783845  .99999999  00000-0  13519-0 0   718\n"
                b"2 29141  82.4288 273.4882 0015848 277.2124  83.9133 15.93343074  6828\n")
    alpha5 = (b"1 A0005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753\n"
              b"2 A0005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667\n")
    csv_header = (b"OBJECT_NAME,OBJECT_ID,EPOCH,MEAN_MOTION,ECCENTRICITY,INCLINATION,RA_OF_ASC_NODE,"
                  b"ARG_OF_PERICENTER,MEAN_ANOMALY,NORAD_CAT_ID,ELEMENT_SET_NO,REV_AT_EPOCH,BSTAR,"
                  b"MEAN_MOTION_DOT,MEAN_MOTION_DDOT\n")
    csv_row = (b"VANGUARD 1,1958-002B,2000-06-27T18:50:19.733568,10.82419157,.1859667,34.2682,"
               b"348.7242,331.7664,19.3264,5,475,41366,.28098E-4,.23E-6,0\n")
    xml = (b'<?xml version="1.0"?><ndm><omm><body><segment><metadata><OBJECT_NAME>VANGUARD 1'
           b'</OBJECT_NAME></metadata><data><meanElements><EPOCH>2000-06-27T18:50:19.733568</EPOCH>'
           b'<MEAN_MOTION>10.82419157</MEAN_MOTION><ECCENTRICITY>.1859667</ECCENTRICITY>'
           b'<INCLINATION>34.2682</INCLINATION><RA_OF_ASC_NODE>348.7242</RA_OF_ASC_NODE>'
           b'<ARG_OF_PERICENTER>331.7664</ARG_OF_PERICENTER><MEAN_ANOMALY>19.3264</MEAN_ANOMALY>'
           b'</meanElements><tleParameters><NORAD_CAT_ID>5</NORAD_CAT_ID><BSTAR>.28098E-4</BSTAR>'
           b'</tleParameters></data></segment></body></omm></ndm>\n')
    json = (b'[{"OBJECT_NAME":"VANGUARD 1","EPOCH":"2000-06-27T18:50:19.733568","MEAN_MOTION":10.82419157,'
            b'"ECCENTRICITY":0.1859667,"INCLINATION":34.2682,"RA_OF_ASC_NODE":348.7242,'
            b'"ARG_OF_PERICENTER":331.7664,"MEAN_ANOMALY":19.3264,"NORAD_CAT_ID":5,'
            b'"ELEMENT_SET_NO":475,"REV_AT_EPOCH":41366,"BSTAR":2.8098e-05}]')
    line1, line2 = vanguard.split(b"\n")[:2]
    seeds = {
        "auto_three_line": b"\x00VANGUARD 1\n" + vanguard + b"0 MOLNIYA\n" + molniya,
        "tle_decaying": b"\x09" + decaying,
        "tle_alpha5": b"\x09" + alpha5,
        "tle_lines_swapped": b"\x09" + line2 + b"\n" + line1 + b"\n",
        "tle_latin1_name": b"\x01Sat\xe9llite\n" + vanguard,
        "tle_cut": b"\x09" + vanguard[:100],
        "parser_exponent": b"\x0d" + line1.replace(b"28098-4", b"99999+9") + b"\n" + line2,
        "parser_non_digit": b"\x0d" + line1 + b"\n" + line2.replace(b"1859667", b"18x9667"),
        "csv": b"\x02" + csv_header + csv_row,
        "csv_huge_numbers": b"\x02" + csv_header + csv_row.replace(b",475,41366,", b",1e300,-1e300,"),
        "csv_nan": b"\x02" + csv_header + csv_row.replace(b".28098E-4", b"nan"),
        "xml": b"\x03" + xml,
        "xml_nested": b"\x03<omm>" + b"<a>" * 200 + b"</omm>",
        "xml_entities": b"\x03" + xml.replace(b"VANGUARD 1", b"&amp;&lt;&#233;&&&"),
        "json": b"\x04" + json,
        "json_deep": b"\x04" + b"[" * 100 + b"]" * 100,
        "json_big_exponent": b"\x04" + json.replace(b"2.8098e-05", b"2.8e999999999"),
    }
    for name, data in seeds.items():
        write("fuzz_satellite_elements", name, data)


def read_spk(data):
    """The type 2/3 segments of a little-endian DAF/SPK file, as dicts."""
    rec = struct.unpack_from("<d", data, 1024)  # noqa: F841 (one summary record)
    count = int(struct.unpack_from("<d", data, 1024 + 16)[0])
    segs = []
    for i in range(count):
        at = 1024 + (3 + i * 5) * 8
        start, end = struct.unpack_from("<2d", data, at)
        target, centre, frame, kind, begin, last = struct.unpack_from("<6i", data, at + 16)
        init, intlen, rsize, n = struct.unpack_from("<4d", data, (last - 4) * 8)
        rsize, n = int(rsize), int(n)
        words = struct.unpack_from("<%dd" % (rsize * n), data, (begin - 1) * 8)
        records = [list(words[r * rsize:(r + 1) * rsize]) for r in range(n)]
        segs.append(dict(target=target, centre=centre, frame=frame, type=kind, init=init,
                         intlen=intlen, start=start, end=end, records=records))
    return segs


def write_spk(segs, first_summary=2, next_summary=0.0):
    """A little-endian DAF/SPK file of the segments: file record, summary record 2, name
    record 3, then the data (the layout of the tests' writer)."""
    out = bytearray(3 * 1024)
    out[0:8] = b"DAF/SPK "
    struct.pack_into("<2i", out, 8, 2, 6)
    out[16:76] = b"telvac test kernel".ljust(60)
    struct.pack_into("<2i", out, 76, first_summary, first_summary)
    out[88:96] = b"LTL-IEEE"
    ftp = b"FTPSTR:\r:\n:\r\n:\r\x00:\x81:\x10\xce:ENDFTP"
    out[699:699 + len(ftp)] = ftp
    struct.pack_into("<3d", out, 1024, next_summary, 0.0, float(len(segs)))
    address = 3 * 128 + 1
    for i, s in enumerate(segs):
        rsize = len(s["records"][0])
        words = [w for r in s["records"] for w in r] + [s["init"], s["intlen"], float(rsize),
                                                       float(len(s["records"]))]
        at = 1024 + (3 + i * 5) * 8
        struct.pack_into("<2d6i", out, at, s["start"], s["end"], s["target"], s["centre"],
                         s["frame"], s["type"], address, address + len(words) - 1)
        out[2048 + i * 40:2048 + (i + 1) * 40] = ("body %d" % s["target"]).ljust(40).encode()
        out += struct.pack("<%dd" % len(words), *words)
        address += len(words)
    struct.pack_into("<i", out, 84, address)
    return bytes(out)


def padded(seg, n):
    """A type 2 segment with n coefficients per component, the higher degrees zero."""
    old = (len(seg["records"][0]) - 2) // 3
    records = []
    for r in seg["records"]:
        new = r[:2]
        for c in range(3):
            new += r[2 + c * old:2 + (c + 1) * old] + [0.0] * (n - old)
        records.append(new)
    return dict(seg, records=records)


def spk_seeds():
    with open(os.path.join(HERE, "corpus", "fuzz_spk", "ltl-1-record.bsp"), "rb") as f:
        segs = read_spk(f.read())
    # The Sun and Mercury only, so that the longest series stay below the run's max_len.
    few = [s for s in segs if s["target"] in (1, 10)]
    for n in (51, 100):
        write("fuzz_spk", "ltl-%d-terms.bsp" % n, write_spk([padded(s, n) for s in few]))
    huge = [dict(s, records=[list(r) for r in s["records"]]) for s in segs]
    huge[0]["records"][0][3] = 1e308  # Mercury, x, degree 1: the velocity overflows
    for s in huge:
        if s["target"] in (3, 399):
            s["records"][0][2] = 1e308  # the Earth's two links: their sum overflows
    write("fuzz_spk", "ltl-huge-coefficients.bsp", write_spk(huge))
    write("fuzz_spk", "ltl-summary-loop.bsp", write_spk(segs, next_summary=2.0))
    # An empty summary record after the data that names itself as the next one.
    data = bytearray(write_spk(segs))
    data += bytes(-len(data) % 1024)
    self_record = len(data) // 1024 + 1
    struct.pack_into("<d", data, 1024, float(self_record))
    data += struct.pack("<3d", float(self_record), 0.0, 0.0) + bytes(1024 - 24)
    write("fuzz_spk", "ltl-empty-summary-loop.bsp", bytes(data))


def main():
    minor_element_seeds()
    satellite_element_seeds()
    spk_seeds()
    src = ascii_dir()
    ephemeris_seeds(src)
    converter_seeds(src)
    pointer_seeds()


if __name__ == "__main__":
    main()
