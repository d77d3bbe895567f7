// The Python module telvac: one source for Python 2.7 (inittelvac) and Python 3 (PyInit_telvac).
//
// Every entry point parses its positional tuple with a fixed format string, turns each
// pointer-string argument back into a record, calls one library function and packs the
// status and outputs with t_output_helper.  A pointer-string argument is refused, in order
// of position, with TypeError when it does not carry the expected type string and with
// ValueError when it carries it but names no live record of that type (never made, freed,
// or the null address); the first refused argument is the one reported, and nothing is
// computed, read or written after a refusal.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "python/live_records.hpp"
#include "python/pointer_string.hpp"
#include "telva.h"
#include "telva_messages.h"

#if PY_MAJOR_VERSION >= 3
#define TELVAC_PY3 1
#else
#define TELVAC_PY3 0
#endif

namespace {

using telva::py::live_records;
using telva::py::RecordTraits;

PyObject *make_int(long value) {
#if TELVAC_PY3
    return PyLong_FromLong(value);
#else
    return PyInt_FromLong(value);
#endif
}

// A text from the library's own bytes.  Under Python 3 texts are UTF-8; bytes that are not
// (a record filled by a library function rather than a setter) become U+FFFD instead of an
// exception, so a getter always returns a str.
PyObject *make_text(const char *text, std::size_t length) {
#if TELVAC_PY3
    return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(length), "replace");
#else
    return PyString_FromStringAndSize(text, static_cast<Py_ssize_t>(length));
#endif
}

PyObject *make_text(const char *text) { return make_text(text, std::strlen(text)); }

// A text field: the bytes up to the first zero, never past the field.
template <std::size_t N> PyObject *make_field(const char (&field)[N]) {
    return make_text(field, strnlen(field, N));
}

// Stores the first characters of text into a text field and zero-fills the rest, so the field
// is always terminated.  Under Python 3 a text cut to the field is cut at a UTF-8 character
// boundary, so the stored bytes are always a whole number of characters.
template <std::size_t N> void store_field(char (&field)[N], const char *text) {
    std::size_t n = strnlen(text, N - 1);
#if TELVAC_PY3
    if (text[n] != '\0') {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
#endif
    std::memcpy(field, text, n);
    std::memset(field + n, 0, N - n);
}

// Appends value to result: None gives way to the value itself, a single object becomes a
// 1-tuple, and the value is added by concatenating a 1-tuple.  Takes over both references.
PyObject *t_output_helper(PyObject *result, PyObject *value) {
    if (result == nullptr || value == nullptr) {
        Py_XDECREF(result);
        Py_XDECREF(value);
        return nullptr;
    }
    if (result == Py_None) {
        Py_DECREF(result);
        return value;
    }
    if (!PyTuple_Check(result)) {
        PyObject *single = PyTuple_New(1);
        if (single == nullptr) {
            Py_DECREF(result);
            Py_DECREF(value);
            return nullptr;
        }
        PyTuple_SET_ITEM(single, 0, result);
        result = single;
    }
    PyObject *tail = PyTuple_New(1);
    if (tail == nullptr) {
        Py_DECREF(result);
        Py_DECREF(value);
        return nullptr;
    }
    PyTuple_SET_ITEM(tail, 0, value);
    PyObject *joined = PySequence_Concat(result, tail);
    Py_DECREF(result);
    Py_DECREF(tail);
    return joined;
}

PyObject *none() {
    Py_INCREF(Py_None);
    return Py_None;
}

std::string refusal(const char *kind, int position, const char *entry, const char *expected) {
    return std::string(kind) + " error in argument " + std::to_string(position) + " of " + entry +
           ". Expected " + expected + ".";
}

void raise_type_error(int position, const char *entry, const char *expected) {
    PyErr_SetString(PyExc_TypeError, refusal("Type", position, entry, expected).c_str());
}

void raise_dead_handle(int position, const char *entry, const char *expected) {
    const std::string live = std::string("a live ") + expected;
    PyErr_SetString(PyExc_ValueError, refusal("Value", position, entry, live.c_str()).c_str());
}

// The live record of type R named by text, or nullptr with TypeError (wrong or missing type
// string) or ValueError (right type string, no live record of that type) set.
template <class R> R *record_arg(const char *text, int position, const char *entry) {
    std::uintptr_t address = 0;
    if (telva::py::parse_pointer_string(text, &address, RecordTraits<R>::type) != nullptr) {
        raise_type_error(position, entry, RecordTraits<R>::type);
        return nullptr;
    }
    R *record = live_records().find<R>(address);
    if (record == nullptr) raise_dead_handle(position, entry, RecordTraits<R>::type);
    return record;
}

template <class R> PyObject *construct(PyObject *args, const char *format) {
    if (!PyArg_ParseTuple(args, format)) return nullptr;
    R *record = live_records().create<R>();
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(record);
    char buf[telva::py::kPointerBufferSize];
    telva::py::write_pointer_string(buf, sizeof buf, address, RecordTraits<R>::type);
    return make_text(buf);
}

// Frees the record; the null address frees nothing, a handle of no live record is refused.
template <class R> PyObject *destruct(PyObject *args, const char *format, const char *entry) {
    char *text = nullptr;
    if (!PyArg_ParseTuple(args, format, &text)) return nullptr;
    std::uintptr_t address = 0;
    if (telva::py::parse_pointer_string(text, &address, RecordTraits<R>::type) != nullptr) {
        raise_type_error(1, entry, RecordTraits<R>::type);
        return nullptr;
    }
    if (address != 0 && !live_records().release<R>(address)) {
        raise_dead_handle(1, entry, RecordTraits<R>::type);
        return nullptr;
    }
    return none();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Records: constructors, destructors and field accessors.
// ---------------------------------------------------------------------------------------------

#define TELVAC_RECORD(R, Script)                                                                  \
    static PyObject *_wrap_new_##Script(PyObject *, PyObject *args) {                            \
        return construct<R>(args, ":new_" #Script);                                               \
    }                                                                                             \
    static PyObject *_wrap_delete_##Script(PyObject *, PyObject *args) {                         \
        return destruct<R>(args, "s:delete_" #Script, "delete_" #Script);                        \
    }

// A number field: code is the format code, T the C type it parses into, build the result.
#define TELVAC_NUMBER_FIELD(R, Name, field, code, T, build)                                       \
    static PyObject *_wrap_##Name##_set(PyObject *, PyObject *args) {                            \
        char *text = nullptr;                                                                     \
        T value{};                                                                                \
        if (!PyArg_ParseTuple(args, "s" code ":" #Name "_set", &text, &value)) return nullptr;    \
        R *record = record_arg<R>(text, 1, #Name "_set");                                         \
        if (record == nullptr) return nullptr;                                                    \
        record->field = value;                                                                    \
        return build(value);                                                                      \
    }                                                                                             \
    static PyObject *_wrap_##Name##_get(PyObject *, PyObject *args) {                            \
        char *text = nullptr;                                                                     \
        if (!PyArg_ParseTuple(args, "s:" #Name "_get", &text)) return nullptr;                    \
        R *record = record_arg<R>(text, 1, #Name "_get");                                         \
        if (record == nullptr) return nullptr;                                                    \
        return build(record->field);                                                              \
    }

#define TELVAC_TEXT_FIELD(R, Name, field)                                                         \
    static PyObject *_wrap_##Name##_set(PyObject *, PyObject *args) {                            \
        char *text = nullptr;                                                                     \
        char *value = nullptr;                                                                    \
        if (!PyArg_ParseTuple(args, "ss:" #Name "_set", &text, &value)) return nullptr;           \
        R *record = record_arg<R>(text, 1, #Name "_set");                                         \
        if (record == nullptr) return nullptr;                                                    \
        store_field(record->field, value);                                                        \
        return make_text(value);                                                                  \
    }                                                                                             \
    static PyObject *_wrap_##Name##_get(PyObject *, PyObject *args) {                            \
        char *text = nullptr;                                                                     \
        if (!PyArg_ParseTuple(args, "s:" #Name "_get", &text)) return nullptr;                    \
        R *record = record_arg<R>(text, 1, #Name "_get");                                         \
        if (record == nullptr) return nullptr;                                                    \
        return make_field(record->field);                                                         \
    }

TELVAC_RECORD(cat_entry, Cat)
TELVAC_TEXT_FIELD(cat_entry, Cat_catalog, catalog)
TELVAC_TEXT_FIELD(cat_entry, Cat_starname, starname)
TELVAC_NUMBER_FIELD(cat_entry, Cat_starnumber, starnumber, "l", long, make_int)
TELVAC_NUMBER_FIELD(cat_entry, Cat_ra, ra, "d", double, PyFloat_FromDouble)
TELVAC_NUMBER_FIELD(cat_entry, Cat_dec, dec, "d", double, PyFloat_FromDouble)
TELVAC_NUMBER_FIELD(cat_entry, Cat_promora, promora, "d", double, PyFloat_FromDouble)
TELVAC_NUMBER_FIELD(cat_entry, Cat_promodec, promodec, "d", double, PyFloat_FromDouble)
TELVAC_NUMBER_FIELD(cat_entry, Cat_parallax, parallax, "d", double, PyFloat_FromDouble)
TELVAC_NUMBER_FIELD(cat_entry, Cat_radialvelocity, radialvelocity, "d", double, PyFloat_FromDouble)

TELVAC_RECORD(site_info, Location)
TELVAC_NUMBER_FIELD(site_info, Location_lat, latitude, "d", double, PyFloat_FromDouble)
TELVAC_NUMBER_FIELD(site_info, Location_lon, longitude, "d", double, PyFloat_FromDouble)
TELVAC_NUMBER_FIELD(site_info, Location_h, height, "d", double, PyFloat_FromDouble)
TELVAC_NUMBER_FIELD(site_info, Location_temp, temperature, "d", double, PyFloat_FromDouble)
TELVAC_NUMBER_FIELD(site_info, Location_pres, pressure, "d", double, PyFloat_FromDouble)

TELVAC_RECORD(body, Body)
TELVAC_NUMBER_FIELD(body, Body_type, type, "h", short, make_int)
TELVAC_NUMBER_FIELD(body, Body_number, number, "h", short, make_int)
TELVAC_TEXT_FIELD(body, Body_name, name)

// ---------------------------------------------------------------------------------------------
// Time entry points.
// ---------------------------------------------------------------------------------------------

static PyObject *_wrap_Cal2JD(PyObject *, PyObject *args) {
    short year = 0, month = 0, day = 0;
    double hour = 0.0;
    if (!PyArg_ParseTuple(args, "hhhd:Cal2JD", &year, &month, &day, &hour)) return nullptr;
    return PyFloat_FromDouble(julian_date(year, month, day, hour));
}

static PyObject *_wrap_JD2Cal(PyObject *, PyObject *args) {
    double tjd = 0.0;
    if (!PyArg_ParseTuple(args, "d:JD2Cal", &tjd)) return nullptr;
    short year = 0, month = 0, day = 0;
    double hour = 0.0;
    cal_date(tjd, &year, &month, &day, &hour);
    PyObject *result = none();
    result = t_output_helper(result, make_int(year));
    result = t_output_helper(result, make_int(month));
    result = t_output_helper(result, make_int(day));
    return t_output_helper(result, PyFloat_FromDouble(hour));
}

static PyObject *_wrap_SiderealTime(PyObject *, PyObject *args) {
    double jd_high = 0.0, jd_low = 0.0, ee = 0.0;
    if (!PyArg_ParseTuple(args, "ddd:SiderealTime", &jd_high, &jd_low, &ee)) return nullptr;
    double gst = 0.0;
    sidereal_time(jd_high, jd_low, ee, &gst);
    return t_output_helper(none(), PyFloat_FromDouble(gst));
}

// ---------------------------------------------------------------------------------------------
// Computation entry points.
// ---------------------------------------------------------------------------------------------

namespace {

PyObject *pack(short status, double a, double b) {
    PyObject *result = make_int(status);
    result = t_output_helper(result, PyFloat_FromDouble(a));
    return t_output_helper(result, PyFloat_FromDouble(b));
}

PyObject *pack(short status, double a, double b, double c) {
    return t_output_helper(pack(status, a, b), PyFloat_FromDouble(c));
}

using StarPlace = short (*)(double, const body *, const cat_entry *, double *, double *);
using TopoStarPlace = short (*)(double, const body *, double, const cat_entry *,
                                const site_info *, double *, double *);
using PlanetPlace = short (*)(double, const body *, const body *, double *, double *, double *);
using TopoPlanetPlace = short (*)(double, const body *, const body *, double,
                                  const site_info *, double *, double *, double *);

// AppStar, VirtualStar, AstroStar: (tjd, earth, star).
PyObject *star_entry(PyObject *args, const char *format, const char *entry, StarPlace place) {
    double tjd = 0.0;
    char *earth_text = nullptr, *star_text = nullptr;
    if (!PyArg_ParseTuple(args, format, &tjd, &earth_text, &star_text)) return nullptr;
    const body *earth = record_arg<body>(earth_text, 2, entry);
    if (earth == nullptr) return nullptr;
    const cat_entry *star = record_arg<cat_entry>(star_text, 3, entry);
    if (star == nullptr) return nullptr;
    double ra = 0.0, dec = 0.0;
    const short status = place(tjd, earth, star, &ra, &dec);
    return pack(status, ra, dec);
}

// TopoStar, LocalStar: (tjd, earth, deltat, star, location).
PyObject *topo_star_entry(PyObject *args, const char *format, const char *entry,
                          TopoStarPlace place) {
    double tjd = 0.0, deltat = 0.0;
    char *earth_text = nullptr, *star_text = nullptr, *location_text = nullptr;
    if (!PyArg_ParseTuple(args, format, &tjd, &earth_text, &deltat, &star_text, &location_text)) {
        return nullptr;
    }
    const body *earth = record_arg<body>(earth_text, 2, entry);
    if (earth == nullptr) return nullptr;
    const cat_entry *star = record_arg<cat_entry>(star_text, 4, entry);
    if (star == nullptr) return nullptr;
    const site_info *location = record_arg<site_info>(location_text, 5, entry);
    if (location == nullptr) return nullptr;
    double ra = 0.0, dec = 0.0;
    const short status = place(tjd, earth, deltat, star, location, &ra, &dec);
    return pack(status, ra, dec);
}

// AppPlanet, VirtualPlanet, AstroPlanet: (tjd, ss_object, earth).
PyObject *planet_place(PyObject *args, const char *format, const char *entry, PlanetPlace place) {
    double tjd = 0.0;
    char *object_text = nullptr, *earth_text = nullptr;
    if (!PyArg_ParseTuple(args, format, &tjd, &object_text, &earth_text)) return nullptr;
    const body *ss_object = record_arg<body>(object_text, 2, entry);
    if (ss_object == nullptr) return nullptr;
    const body *earth = record_arg<body>(earth_text, 3, entry);
    if (earth == nullptr) return nullptr;
    double ra = 0.0, dec = 0.0, dis = 0.0;
    const short status = place(tjd, ss_object, earth, &ra, &dec, &dis);
    return pack(status, ra, dec, dis);
}

// TopoPlanet, LocalPlanet: (tjd, ss_object, earth, deltat, location).
PyObject *topo_planet_place(PyObject *args, const char *format, const char *entry,
                            TopoPlanetPlace place) {
    double tjd = 0.0, deltat = 0.0;
    char *object_text = nullptr, *earth_text = nullptr, *location_text = nullptr;
    if (!PyArg_ParseTuple(args, format, &tjd, &object_text, &earth_text, &deltat,
                          &location_text)) {
        return nullptr;
    }
    const body *ss_object = record_arg<body>(object_text, 2, entry);
    if (ss_object == nullptr) return nullptr;
    const body *earth = record_arg<body>(earth_text, 3, entry);
    if (earth == nullptr) return nullptr;
    const site_info *location = record_arg<site_info>(location_text, 5, entry);
    if (location == nullptr) return nullptr;
    double ra = 0.0, dec = 0.0, dis = 0.0;
    const short status = place(tjd, ss_object, earth, deltat, location, &ra, &dec, &dis);
    return pack(status, ra, dec, dis);
}

} // namespace

static PyObject *_wrap_AppStar(PyObject *, PyObject *args) {
    return star_entry(args, "dss:AppStar", "AppStar", app_star);
}
static PyObject *_wrap_VirtualStar(PyObject *, PyObject *args) {
    return star_entry(args, "dss:VirtualStar", "VirtualStar", virtual_star);
}
static PyObject *_wrap_AstroStar(PyObject *, PyObject *args) {
    return star_entry(args, "dss:AstroStar", "AstroStar", astro_star);
}
static PyObject *_wrap_TopoStar(PyObject *, PyObject *args) {
    return topo_star_entry(args, "dsdss:TopoStar", "TopoStar", topo_star);
}
static PyObject *_wrap_LocalStar(PyObject *, PyObject *args) {
    return topo_star_entry(args, "dsdss:LocalStar", "LocalStar", local_star);
}
static PyObject *_wrap_AppPlanet(PyObject *, PyObject *args) {
    return planet_place(args, "dss:AppPlanet", "AppPlanet", app_planet);
}
static PyObject *_wrap_VirtualPlanet(PyObject *, PyObject *args) {
    return planet_place(args, "dss:VirtualPlanet", "VirtualPlanet", virtual_planet);
}
static PyObject *_wrap_AstroPlanet(PyObject *, PyObject *args) {
    return planet_place(args, "dss:AstroPlanet", "AstroPlanet", astro_planet);
}
static PyObject *_wrap_TopoPlanet(PyObject *, PyObject *args) {
    return topo_planet_place(args, "dssds:TopoPlanet", "TopoPlanet", topo_planet);
}
static PyObject *_wrap_LocalPlanet(PyObject *, PyObject *args) {
    return topo_planet_place(args, "dssds:LocalPlanet", "LocalPlanet", local_planet);
}

static PyObject *_wrap_MeanStar(PyObject *, PyObject *args) {
    double tjd = 0.0, ra = 0.0, dec = 0.0;
    char *earth_text = nullptr;
    if (!PyArg_ParseTuple(args, "dsdd:MeanStar", &tjd, &earth_text, &ra, &dec)) return nullptr;
    const body *earth = record_arg<body>(earth_text, 2, "MeanStar");
    if (earth == nullptr) return nullptr;
    double mra = 0.0, mdec = 0.0;
    const short status = mean_star(tjd, earth, ra, dec, &mra, &mdec);
    return pack(status, mra, mdec);
}

static PyObject *_wrap_EarthTilt(PyObject *, PyObject *args) {
    double tjd = 0.0;
    if (!PyArg_ParseTuple(args, "d:EarthTilt", &tjd)) return nullptr;
    double mobl = 0.0, tobl = 0.0, eq = 0.0, dpsi = 0.0, deps = 0.0;
    earthtilt(tjd, &mobl, &tobl, &eq, &dpsi, &deps);
    PyObject *result = none();
    for (double v : {mobl, tobl, eq, dpsi, deps}) result = t_output_helper(result, PyFloat_FromDouble(v));
    return result;
}

static PyObject *_wrap_Equ2Hor(PyObject *, PyObject *args) {
    double tjd = 0.0, deltat = 0.0, x = 0.0, y = 0.0, ra = 0.0, dec = 0.0;
    char *location_text = nullptr;
    short ref_option = 0;
    if (!PyArg_ParseTuple(args, "ddddsddh:Equ2Hor", &tjd, &deltat, &x, &y, &location_text, &ra,
                          &dec, &ref_option)) {
        return nullptr;
    }
    const site_info *location = record_arg<site_info>(location_text, 5, "Equ2Hor");
    if (location == nullptr) return nullptr;
    // equ2hor leaves the azimuth alone at the zenith and the nadir: report 0 there.
    double zd = 0.0, az = 0.0, rar = 0.0, decr = 0.0;
    equ2hor(tjd, deltat, x, y, location, ra, dec, ref_option, &zd, &az, &rar, &decr);
    PyObject *result = none();
    for (double v : {zd, az, rar, decr}) result = t_output_helper(result, PyFloat_FromDouble(v));
    return result;
}

// The file name as open() takes it: under Python 3 a str (encoded as os.fsencode does, so
// names that are not UTF-8 pass through surrogateescape), bytes or a path-like object; under
// Python 2.7 a str, or a unicode encoded with the file system encoding.  None returns to the
// default search.
static PyObject *_wrap_EphemerisSet(PyObject *, PyObject *args) {
    PyObject *file = nullptr;
    if (!PyArg_ParseTuple(args, "O:EphemerisSet", &file)) return nullptr;
    if (file == Py_None) {
        setEphemeris(nullptr);
        return none();
    }
#if TELVAC_PY3
    PyObject *encoded = nullptr;  // PyUnicode_FSConverter refuses embedded NUL bytes itself
    if (!PyUnicode_FSConverter(file, &encoded)) return nullptr;
#else
    PyObject *encoded = nullptr;
    if (PyUnicode_Check(file)) {
        encoded = PyUnicode_AsEncodedString(
            file, Py_FileSystemDefaultEncoding ? Py_FileSystemDefaultEncoding : "utf-8", "strict");
        if (encoded == nullptr) return nullptr;
    } else if (PyString_Check(file)) {
        Py_INCREF(file);
        encoded = file;
    } else {
        PyErr_Format(PyExc_TypeError, "EphemerisSet() argument 1 must be string, unicode or None, not %.200s",
                     Py_TYPE(file)->tp_name);
        return nullptr;
    }
    if (std::strlen(PyString_AS_STRING(encoded)) != static_cast<std::size_t>(PyString_GET_SIZE(encoded))) {
        Py_DECREF(encoded);
        PyErr_SetString(PyExc_TypeError, "EphemerisSet() argument 1 must be encoded string without null bytes");
        return nullptr;
    }
#endif
    setEphemeris(PyBytes_AS_STRING(encoded));
    Py_DECREF(encoded);
    return none();
}

static PyObject *_wrap_TransformHip(PyObject *, PyObject *args) {
    char *hip_text = nullptr, *fk5_text = nullptr;
    if (!PyArg_ParseTuple(args, "ss:TransformHip", &hip_text, &fk5_text)) return nullptr;
    const cat_entry *hipparcos = record_arg<cat_entry>(hip_text, 1, "TransformHip");
    if (hipparcos == nullptr) return nullptr;
    cat_entry *fk5 = record_arg<cat_entry>(fk5_text, 2, "TransformHip");
    if (fk5 == nullptr) return nullptr;
    transform_hip(hipparcos, fk5);
    return none();
}

static PyObject *_wrap_TransformCat(PyObject *, PyObject *args) {
    short option = 0;
    double date_incat = 0.0, date_newcat = 0.0;
    char *incat_text = nullptr, *newcat_id = nullptr, *newcat_text = nullptr;
    if (!PyArg_ParseTuple(args, "hdsdss:TransformCat", &option, &date_incat, &incat_text,
                          &date_newcat, &newcat_id, &newcat_text)) {
        return nullptr;
    }
    const cat_entry *incat = record_arg<cat_entry>(incat_text, 3, "TransformCat");
    if (incat == nullptr) return nullptr;
    cat_entry *newcat = record_arg<cat_entry>(newcat_text, 6, "TransformCat");
    if (newcat == nullptr) return nullptr;
#if TELVAC_PY3
    // The code is cut as the setters cut it, at a character boundary: transform_cat keeps 3
    // bytes, which could split a character of the UTF-8 text.
    char code[sizeof newcat->catalog];
    store_field(code, newcat_id);
    transform_cat(option, date_incat, incat, date_newcat, code, newcat);
#else
    transform_cat(option, date_incat, incat, date_newcat, newcat_id, newcat);
#endif
    return none();
}

// ---------------------------------------------------------------------------------------------
// Method table and initialisation.
// ---------------------------------------------------------------------------------------------

#define TELVAC_METHOD(name) {#name, _wrap_##name, METH_VARARGS, nullptr}

static PyMethodDef telvacMethods[] = {
    TELVAC_METHOD(Cat_radialvelocity_get), TELVAC_METHOD(Cat_radialvelocity_set),
    TELVAC_METHOD(Cat_parallax_get),       TELVAC_METHOD(Cat_parallax_set),
    TELVAC_METHOD(Cat_promodec_get),       TELVAC_METHOD(Cat_promodec_set),
    TELVAC_METHOD(Cat_promora_get),        TELVAC_METHOD(Cat_promora_set),
    TELVAC_METHOD(Cat_dec_get),            TELVAC_METHOD(Cat_dec_set),
    TELVAC_METHOD(Cat_ra_get),             TELVAC_METHOD(Cat_ra_set),
    TELVAC_METHOD(Cat_starnumber_get),     TELVAC_METHOD(Cat_starnumber_set),
    TELVAC_METHOD(Cat_starname_get),       TELVAC_METHOD(Cat_starname_set),
    TELVAC_METHOD(Cat_catalog_get),        TELVAC_METHOD(Cat_catalog_set),
    TELVAC_METHOD(delete_Cat),             TELVAC_METHOD(new_Cat),
    TELVAC_METHOD(Location_pres_get),      TELVAC_METHOD(Location_pres_set),
    TELVAC_METHOD(Location_temp_get),      TELVAC_METHOD(Location_temp_set),
    TELVAC_METHOD(Location_h_get),         TELVAC_METHOD(Location_h_set),
    TELVAC_METHOD(Location_lon_get),       TELVAC_METHOD(Location_lon_set),
    TELVAC_METHOD(Location_lat_get),       TELVAC_METHOD(Location_lat_set),
    TELVAC_METHOD(delete_Location),        TELVAC_METHOD(new_Location),
    TELVAC_METHOD(Body_name_get),          TELVAC_METHOD(Body_name_set),
    TELVAC_METHOD(Body_number_get),        TELVAC_METHOD(Body_number_set),
    TELVAC_METHOD(Body_type_get),          TELVAC_METHOD(Body_type_set),
    TELVAC_METHOD(delete_Body),            TELVAC_METHOD(new_Body),
    TELVAC_METHOD(EphemerisSet),           TELVAC_METHOD(TransformCat),
    TELVAC_METHOD(TransformHip),           TELVAC_METHOD(EarthTilt),
    TELVAC_METHOD(JD2Cal),                 TELVAC_METHOD(Cal2JD),
    TELVAC_METHOD(Equ2Hor),                TELVAC_METHOD(SiderealTime),
    TELVAC_METHOD(MeanStar),               TELVAC_METHOD(AstroPlanet),
    TELVAC_METHOD(AstroStar),              TELVAC_METHOD(LocalPlanet),
    TELVAC_METHOD(LocalStar),              TELVAC_METHOD(VirtualPlanet),
    TELVAC_METHOD(VirtualStar),            TELVAC_METHOD(TopoPlanet),
    TELVAC_METHOD(TopoStar),               TELVAC_METHOD(AppPlanet),
    TELVAC_METHOD(AppStar),                {nullptr, nullptr, 0, nullptr},
};
static_assert(sizeof telvacMethods / sizeof telvacMethods[0] == 60, "59 entries and the end");

namespace {

void set_constant(PyObject *dict, const char *name, PyObject *value) {
    if (value == nullptr) {
        PyErr_Clear();
        return;
    }
    PyDict_SetItemString(dict, name, value);
    Py_DECREF(value);
}

// The library's messages, written to the interpreter's sys.stdout as print() would write
// them, so they come out in order with the script's own output and redirect_stdout catches
// them.  The library may call this with or without the interpreter lock held.  A message
// has no exception to raise into: when the write fails it goes to the C standard output;
// when sys.stdout is None it is dropped, as print() drops it.
void write_message(const char *text, void *) {
    if (!Py_IsInitialized()) {
        std::fputs(text, stdout);
        return;
    }
    const PyGILState_STATE gil = PyGILState_Ensure();
    PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
    PyErr_Fetch(&type, &value, &trace);  // a pending exception stays as it was
    bool written = false;
    PyObject *out = PySys_GetObject(const_cast<char *>("stdout"));  // borrowed
    if (out == Py_None) {
        written = true;
    } else if (out != nullptr) {
#if TELVAC_PY3
        // Bytes that are not UTF-8 (a file name) are shown as \xNN rather than lost.
        PyObject *str = PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(std::strlen(text)),
                                             "backslashreplace");
#else
        PyObject *str = PyString_FromString(text);
#endif
        if (str != nullptr) {
            written = PyFile_WriteObject(str, out, Py_PRINT_RAW) == 0;
            Py_DECREF(str);
        }
        PyErr_Clear();
    }
    PyErr_Restore(type, value, trace);
    PyGILState_Release(gil);
    if (!written) std::fputs(text, stdout);
}

// The constants in the module's dictionary, in their order, and the type-name equivalences.
void fill_module(PyObject *module) {
    PyObject *d = PyModule_GetDict(module);
    set_constant(d, "FN1", make_int(FN1));
    set_constant(d, "FN0", make_int(FN0));
    set_constant(d, "T0", PyFloat_FromDouble(T0));
    set_constant(d, "KMAU", PyFloat_FromDouble(KMAU));
    set_constant(d, "MAU", PyFloat_FromDouble(MAU));
    set_constant(d, "C", PyFloat_FromDouble(C));
    set_constant(d, "GS", PyFloat_FromDouble(GS));
    set_constant(d, "EARTHRAD", PyFloat_FromDouble(EARTHRAD));
    set_constant(d, "F", PyFloat_FromDouble(F));
    set_constant(d, "OMEGA", PyFloat_FromDouble(OMEGA));
    set_constant(d, "TWOPI", PyFloat_FromDouble(TWOPI));
    set_constant(d, "RAD2SEC", PyFloat_FromDouble(RAD2SEC));
    set_constant(d, "DEG2RAD", PyFloat_FromDouble(DEG2RAD));
    set_constant(d, "RAD2DEG", PyFloat_FromDouble(RAD2DEG));
    telva::py::register_module_equivalences(telva::py::type_registry());
    telva_set_message_handler(write_message, nullptr);
}

} // namespace

#if TELVAC_PY3

static struct PyModuleDef telvac_module = {
    PyModuleDef_HEAD_INIT, "telvac", nullptr, -1, telvacMethods, nullptr, nullptr, nullptr, nullptr,
};

PyMODINIT_FUNC PyInit_telvac(void) {
    PyObject *module = PyModule_Create(&telvac_module);
    if (module == nullptr) return nullptr;
    fill_module(module);
    return module;
}

#else

extern "C" __attribute__((visibility("default"))) void inittelvac(void) {
    PyObject *module = Py_InitModule4_64("telvac", telvacMethods, nullptr, nullptr, 1013);
    if (module == nullptr) return;
    fill_module(module);
}

#endif
