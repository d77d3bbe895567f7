/*
 * Turns text holding satellite element sets, as TLE lines or as OMM records in CSV, XML or JSON,
 * into ElementSet values. read_element_sets chooses the format, by looking at the text if asked,
 * and passes it to one reader. The TLE reader pairs lines and leaves their decoding to parse_tle;
 * the other three reduce each record to upper-case keywords with text values and share
 * element_set_from_omm, which converts and checks them. All readers append to one SetsRead:
 * accepted sets on one side, and on the other the rejects with a line number and a reason.
 */
#include "satellite/element_sets.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "common/json.hpp"
#include "telva.h"

namespace telva::satellite {

namespace {

// The result is a view into the caller's text and lives no longer than it. The casts matter
// because isspace is undefined for negative char values, which bytes above 127 can be.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Blank lines are kept, so index + 1 is the line number in the source. Text ending in a newline
// yields a last empty line, and empty text yields one empty line; the readers skip both.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Drops the carriage return of CRLF files, which would otherwise count as part of the last
        // column.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

// Accepts only text that is a finite number from end to end: 1.5x, nan and 1e999 are all refused.
// out may have been written even when the result is false.
bool number(std::string_view text, double &out) {
    // strtod needs a terminating null, which a view does not have, hence the copy.
    const std::string s(trim(text));
    if (s.empty()) return false;
    char *end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(out);
}

// 2024 and 2000 are leap years, 1900 is not.
bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::string upper(std::string_view s) {
    std::string u(s);
    for (char &c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// ---- TLE, two or three lines a set ------------------------------------------------------

void read_tle(std::string_view text, bool check_sum, SetsRead &r) {
    const auto lines = lines_of(text);
    std::string name;
    long name_line = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::string_view line = lines[k];
        const long number_of_line = static_cast<long>(k) + 1;
        if (trim(line).empty()) continue;
        // Tested on the untrimmed line, since TLE fields sit in fixed columns: an element line
        // with a leading space is taken for a title.
        if (line[0] == '1' && line.size() > 1 && line[1] == ' ') {
            if (k + 1 >= lines.size() || lines[k + 1].empty() || lines[k + 1][0] != '2') {
                r.bad.push_back({number_of_line, "line 1 of a set without its line 2"});
                name.clear();
                continue;
            }
            ElementSet set;
            std::string field;
            const int st = parse_tle(line, lines[k + 1], check_sum, set, &field);
            if (st != kTleOk) {
                std::string reason = tle_status_text(st);
                if (!field.empty()) reason += " (" + field + ")";
                r.bad.push_back({name.empty() ? number_of_line : name_line, reason});
            } else {
                set.name = as_utf8(name);
                r.sets.push_back(std::move(set));
            }
            name.clear();
            ++k;
            continue;
        }
        if (line[0] == '2' && line.size() > 1 && line[1] == ' ') {
            r.bad.push_back({number_of_line, "line 2 of a set without its line 1"});
            name.clear();
            continue;
        }
        // A title line: the name of the set that follows ("0 " prefixed in some files).
        if (!name.empty()) r.bad.push_back({name_line, "a name line without its element lines"});
        std::string_view title = trim(line);
        if (title.size() > 2 && title[0] == '0' && title[1] == ' ') title.remove_prefix(2);
        name = std::string(trim(title));
        name_line = number_of_line;
    }
    if (!name.empty()) r.bad.push_back({name_line, "a name line without its element lines"});
}

// ---- OMM as CSV: a header of keywords, then one record a line ----------------------------

std::vector<std::string> csv_fields(std::string_view line) {
    // A quote switches quoting on or off, and inside quotes a comma is plain text and a doubled
    // quote stands for one: "a,b",c gives the two fields a,b and c. Quoting ends with the line,
    // because the text has already been cut into lines.
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field.push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field.push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else {
            field.push_back(c);
        }
    }
    // The last field has no comma after it. Pushing it unconditionally makes a trailing comma
    // count as one more, empty field.
    fields.push_back(field);
    return fields;
}

void read_csv(std::string_view text, SetsRead &r) {
    const auto lines = lines_of(text);
    std::vector<std::string> header;
    for (size_t k = 0; k < lines.size(); ++k) {
        if (trim(lines[k]).empty()) continue;
        const auto fields = csv_fields(lines[k]);
        // The first line that is not blank is the header. csv_fields returns at least one field,
        // so the header cannot stay empty and be read twice.
        if (header.empty()) {
            for (const auto &f : fields) header.push_back(upper(trim(f)));
            continue;
        }
        const long n = static_cast<long>(k) + 1;
        // Values are matched to keywords by position alone, so a line with a field too many or too
        // few is refused whole; reading on would put values under the wrong keywords.
        if (fields.size() != header.size()) {
            r.bad.push_back({n, "the line has " + std::to_string(fields.size()) + " fields, the header " +
                                    std::to_string(header.size())});
            continue;
        }
        std::vector<Keyword> kw;
        for (size_t i = 0; i < fields.size(); ++i) kw.push_back({header[i], std::string(trim(fields[i]))});
        ElementSet set;
        std::string reason;
        if (element_set_from_omm(kw, set, reason))
            r.sets.push_back(std::move(set));
        else
            r.bad.push_back({n, reason});
    }
}

// ---- OMM as XML: the leaf elements of each <omm> ----------------------------------------

std::string xml_text(std::string_view s) {
    // Decodes in a single pass, so a decoded ampersand is not read again: &amp;lt; becomes &lt;
    // and stays that way.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out.push_back(s[i]);
            continue;
        }
        // The five entities are at most six bytes with their ';': look no further than that.
        const size_t semi = s.substr(0, i + 7).find(';', i);
        // An ampersand with no semicolon close by is kept as plain text.
        if (semi == std::string_view::npos) {
            out.push_back('&');
            continue;
        }
        const std::string_view ent = s.substr(i + 1, semi - i - 1);
        if (ent == "amp") out.push_back('&');
        else if (ent == "lt") out.push_back('<');
        else if (ent == "gt") out.push_back('>');
        else if (ent == "quot") out.push_back('"');
        else if (ent == "apos") out.push_back('\'');
        else {
            // Any other entity, numeric ones such as &#65; included, is copied through undecoded.
            out.append(s.substr(i, semi - i + 1));
        }
        // Leaves i on the semicolon; the loop's increment steps past it.
        i = semi;
    }
    return std::string(trim(out));
}

// Finds each record by searching for its opening and closing tags, then collects the leaf elements
// between them as keywords. Nesting is ignored, so a keyword counts at whatever depth it stands.
void read_xml(std::string_view text, SetsRead &r) {
    size_t pos = 0;
    bool any = false;
    // The line of an offset, counted on from the last one asked (offsets only grow).
    size_t counted_to = 0;
    long line = 1;
    auto line_at = [&](size_t offset) {
        for (; counted_to < offset && counted_to < text.size(); ++counted_to)
            if (text[counted_to] == '\n') ++line;
        return line;
    };
    for (;;) {
        size_t open = text.find("<omm", pos);
        // Passes over longer element names that merely begin with omm; a following space or >
        // marks the real one.
        while (open != std::string_view::npos && open + 4 < text.size() &&
               std::isalnum(static_cast<unsigned char>(text[open + 4])))
            open = text.find("<omm", open + 4);
        if (open == std::string_view::npos) break;
        const size_t close = text.find("</omm>", open);
        const long n = line_at(open);
        if (close == std::string_view::npos) {
            r.bad.push_back({n, "an <omm> element is not closed"});
            // With no closing tag there is no telling where the next record begins, so reading
            // stops here.
            break;
        }
        any = true;
        const std::string_view body = text.substr(open, close - open);
        std::vector<Keyword> kw;
        size_t p = 0;
        while ((p = body.find('<', p)) != std::string_view::npos) {
            const size_t end = body.find('>', p);
            if (end == std::string_view::npos) break;
            std::string_view tag = body.substr(p + 1, end - p - 1);
            p = end + 1;
            // Closing tags, declarations, comments and self-closing elements carry no value to
            // collect.
            if (tag.empty() || tag[0] == '/' || tag[0] == '?' || tag[0] == '!' || tag.back() == '/') continue;
            // Cuts attributes off, so that a tag such as BSTAR units="x" is matched and closed as
            // BSTAR.
            const size_t space = tag.find_first_of(" \t\r\n");
            if (space != std::string_view::npos) tag = tag.substr(0, space);
            // A leaf: text, then its own closing tag as the next tag (looked for there only, so
            // that nested or unclosed elements cost no search to the end of the record).
            const std::string closing = "</" + std::string(tag) + ">";
            const size_t value_end = body.find('<', p);
            // The next tag is not this element's closing one, so it is a container. p stands just
            // after its opening tag, and the search goes on with its children.
            if (value_end == std::string_view::npos || body.substr(value_end, closing.size()) != closing)
                continue;
            kw.push_back({upper(tag), xml_text(body.substr(p, value_end - p))});
            p = value_end + closing.size();
        }
        ElementSet set;
        std::string reason;
        if (element_set_from_omm(kw, set, reason))
            r.sets.push_back(std::move(set));
        else
            r.bad.push_back({n, reason});
        // 6 is the length of the closing tag.
        pos = close + 6;
    }
    if (!any) r.bad.push_back({0, "no <omm> element in the XML text"});
}

// ---- OMM as JSON: an array of records (or one record) of keywords ------------------------

void read_json(std::string_view text, SetsRead &r) {
    json::Value doc;
    std::string error;
    if (!json::parse(text, doc, error)) {
        r.bad.push_back({0, "not JSON: " + error});
        return;
    }
    // These point into doc, which must stay alive and unchanged until the loop below is done. An
    // empty array gives neither sets nor errors.
    std::vector<const json::Value *> records;
    if (doc.kind == json::Value::Kind::array) {
        for (const auto &v : doc.items) records.push_back(&v);
    } else {
        records.push_back(&doc);
    }
    for (const json::Value *rec : records) {
        if (rec->kind != json::Value::Kind::object) {
            r.bad.push_back({rec->line, "a record is not a JSON object"});
            continue;
        }
        std::vector<Keyword> kw;
        for (const auto &m : rec->members) {
            const json::Value &v = m.second;
            // Nulls, booleans and nested values are dropped, so they count as absent: a null
            // MEAN_MOTION is reported as missing, while a null BSTAR leaves the default. Numbers
            // go on as text, to be converted by the same code as in the other formats.
            if (v.kind == json::Value::Kind::string || v.kind == json::Value::Kind::number)
                kw.push_back({upper(m.first), v.text});
        }
        ElementSet set;
        std::string reason;
        if (element_set_from_omm(kw, set, reason))
            r.sets.push_back(std::move(set));
        else
            r.bad.push_back({rec->line, reason});
    }
}

SetFormat detect(std::string_view text) {
    const std::string_view t = trim(text);
    // Empty text counts as TLE, whose reader then returns no sets and no errors.
    if (t.empty()) return SetFormat::tle;
    if (t[0] == '{' || t[0] == '[') return SetFormat::omm_json;
    if (t[0] == '<') return SetFormat::omm_xml;
    const std::string first = upper(t.substr(0, t.find('\n')));
    // A comma alone is not enough, because a TLE title may contain one; a known keyword must stand
    // in the first line as well.
    if (first.find(',') != std::string::npos &&
        (first.find("NORAD_CAT_ID") != std::string::npos || first.find("MEAN_MOTION") != std::string::npos))
        return SetFormat::omm_csv;
    return SetFormat::tle;
}

} // namespace

// Gives the Julian date of the day's 0h and the time as a fraction of a day: 2024-01-01T12:00:00
// becomes 2460310.5 and 0.5. Keeping the two apart preserves digits that a single double would
// lose. jd_day may already be set when a later part of the text is refused.
bool parse_iso_epoch(std::string_view text, double &jd_day, double &fraction) {
    std::string_view s = trim(text);
    if (!s.empty() && (s.back() == 'Z' || s.back() == 'z')) s.remove_suffix(1);
    // YYYY-MM-DDThh:mm:ss[.f...]; a date alone is 0h; a day-of-year form YYYY-DDDThh... too.
    auto digits = [&](size_t at, size_t n, long &out) {
        if (at + n > s.size()) return false;
        out = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
            out = out * 10 + (s[i] - '0');
        }
        return true;
    };
    long year = 0, month = 0, day = 0, hour = 0, minute = 0;
    // Eight characters is the shortest form, YYYY-DDD, and the length test must come before s[4]
    // is read.
    if (!digits(0, 4, year) || s.size() < 8 || s[4] != '-') return false;
    size_t at = 0;
    // The character at index 7 tells the forms apart: a hyphen in 2024-03-01, a digit in 2024-061.
    if (s.size() >= 10 && s[7] == '-') {
        if (!digits(5, 2, month) || !digits(8, 2, day)) return false;
        static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (month < 1 || month > 12) return false;
        const int dim = mdays[month - 1] + (month == 2 && is_leap(static_cast<int>(year)) ? 1 : 0);
        if (day < 1 || day > dim) return false;
        jd_day = julian_date(static_cast<short>(year), static_cast<short>(month), static_cast<short>(day), 0.0);
        at = 10;
    } else {
        long doy = 0;
        if (!digits(5, 3, doy)) return false;
        if (doy < 1 || doy > (is_leap(static_cast<int>(year)) ? 366 : 365)) return false;
        // Day 1 is 1 January itself, hence the - 1: 2024-061 lies 60 days on, at 1 March.
        jd_day = julian_date(static_cast<short>(year), 1, 1, 0.0) + static_cast<double>(doy - 1);
        at = 8;
    }
    fraction = 0.0;
    if (at == s.size()) return true;
    if (s[at] != 'T' && s[at] != ' ') return false;
    // The tests run left to right, so the colon is read only after the length is known to reach
    // it.
    if (!digits(at + 1, 2, hour) || at + 3 >= s.size() || s[at + 3] != ':' || !digits(at + 4, 2, minute))
        return false;
    double seconds = 0.0;
    // Seconds may be left out: 2024-01-01T12:30 is complete.
    if (at + 6 < s.size()) {
        if (s[at + 6] != ':') return false;
        const std::string_view sec = s.substr(at + 7);
        if (sec.empty() || !std::isdigit(static_cast<unsigned char>(sec[0]))) return false;
        // number alone would also take an exponent such as 1e1, so only digits and points pass; a
        // second point is then refused by number.
        for (char c : sec)
            if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') return false;
        if (!number(sec, seconds)) return false;
    }
    // Seconds up to 61 let a leap second through. 23:59:60.5 gives 86400.5 / 86400, so the
    // fraction can slightly exceed 1.
    if (hour > 23 || minute > 59 || seconds < 0.0 || seconds >= 61.0) return false;
    fraction = (static_cast<double>(hour) * 3600.0 + static_cast<double>(minute) * 60.0 + seconds) / 86400.0;
    return true;
}

// Builds the set in a local and moves it to out only after the last check, so a refused record
// leaves out untouched and explains itself in reason.
bool element_set_from_omm(const std::vector<Keyword> &keywords, ElementSet &out, std::string &reason) {
    // Names are compared exactly, so callers must pass them in upper case. If a keyword is
    // repeated, the first one counts.
    auto find = [&](const char *name) -> const std::string * {
        for (const auto &k : keywords)
            if (k.name == name) return &k.value;
        return nullptr;
    };
    ElementSet t;
    // A blank value is treated like a missing keyword, with the same reason.
    auto required = [&](const char *name, double &value) {
        const std::string *v = find(name);
        if (v == nullptr || trim(*v).empty()) {
            reason = std::string("no ") + name;
            return false;
        }
        if (!number(*v, value)) {
            reason = std::string(name) + " is not a number: '" + *v + "'";
            return false;
        }
        return true;
    };
    // A missing or blank keyword leaves value as it was, but text that is no number still refuses
    // the whole set.
    auto optional = [&](const char *name, double &value) {
        const std::string *v = find(name);
        if (v == nullptr || trim(*v).empty()) return true;
        if (!number(*v, value)) {
            reason = std::string(name) + " is not a number: '" + *v + "'";
            return false;
        }
        return true;
    };

    const std::string *epoch = find("EPOCH");
    if (epoch == nullptr) {
        reason = "no EPOCH";
        return false;
    }
    if (!parse_iso_epoch(*epoch, t.epoch_jd, t.epoch_fraction)) {
        reason = "EPOCH is not an ISO date and time: '" + *epoch + "'";
        return false;
    }
    // Evaluation stops at the first failure, so reason names the first faulty keyword in this
    // order.
    if (!required("MEAN_MOTION", t.mean_motion) || !required("ECCENTRICITY", t.eccentricity) ||
        !required("INCLINATION", t.inclination) || !required("RA_OF_ASC_NODE", t.node) ||
        !required("ARG_OF_PERICENTER", t.argument_of_perigee) || !required("MEAN_ANOMALY", t.mean_anomaly))
        return false;
    double norad = 0.0, elset = 0.0, rev = 0.0;
    if (!optional("BSTAR", t.bstar) || !optional("MEAN_MOTION_DOT", t.ndot) ||
        !optional("MEAN_MOTION_DDOT", t.nddot) || !optional("NORAD_CAT_ID", norad) ||
        !optional("ELEMENT_SET_NO", elset) || !optional("REV_AT_EPOCH", rev))
        return false;
    if (!(t.mean_motion > 0.0)) {
        reason = "MEAN_MOTION is not positive";
        return false;
    }
    if (t.eccentricity < 0.0 || t.eccentricity >= 1.0) {
        reason = "ECCENTRICITY outside [0, 1)";
        return false;
    }
    if (t.inclination < 0.0 || t.inclination > 180.0) {
        reason = "INCLINATION outside [0, 180] degrees";
        return false;
    }
    // The range is checked while the value is still a double, because converting one that does not
    // fit a long is undefined.
    if (norad < 0.0 || norad > 999999999.0 || norad != std::floor(norad)) {
        reason = "NORAD_CAT_ID is not a catalogue number";
        return false;
    }
    // Both ends are allowed, so 360 is accepted and kept as it is, not reduced to 0.
    for (const double angle : {t.node, t.argument_of_perigee, t.mean_anomaly}) {
        if (angle < 0.0 || angle > 360.0) {
            reason = "RA_OF_ASC_NODE, ARG_OF_PERICENTER or MEAN_ANOMALY outside [0, 360] degrees";
            return false;
        }
    }
    // The counters as whole numbers that their fields hold (a TLE writes at most four and
    // five digits; the OMM keywords are unbounded in the text, not in the record).
    if (elset < 0.0 || elset > 2147483647.0 || elset != std::floor(elset)) {
        reason = "ELEMENT_SET_NO is not a whole number from 0 to 2147483647";
        return false;
    }
    if (rev < 0.0 || rev > 2147483647.0 || rev != std::floor(rev)) {
        reason = "REV_AT_EPOCH is not a whole number from 0 to 2147483647";
        return false;
    }
    t.catalog_number = static_cast<long>(norad);
    t.element_number = static_cast<int>(elset);
    t.revolution = static_cast<long>(rev);
    if (const std::string *v = find("OBJECT_NAME")) t.name = as_utf8(*v);
    if (const std::string *v = find("OBJECT_ID")) t.designator = as_utf8(*v);
    if (const std::string *v = find("CLASSIFICATION_TYPE"); v && !v->empty()) t.classification = (*v)[0];

    // The epoch's year and day of the year, as a TLE writes them.
    short y, m, d;
    double h;
    // epoch_jd stands at 0h; adding half a day asks for the date at noon, well away from the
    // boundary where rounding could give the day before.
    cal_date(t.epoch_jd + 0.5, &y, &m, &d, &h);
    t.epoch_year = y;
    // Days count from 1: noon on 1 March 2024 is 2460370.5 - 2460310.5 + 1 + 0.5 = 61.5.
    t.epoch_day = (t.epoch_jd - julian_date(y, 1, 1, 0.0)) + 1.0 + t.epoch_fraction;
    out = std::move(t);
    return true;
}

// r.format ends up as the format actually used, so after automatic detection the caller can see
// what was chosen. check_sum affects TLE text only.
SetsRead read_element_sets(std::string_view text, SetFormat format, bool check_sum) {
    SetsRead r;
    r.format = format == SetFormat::automatic ? detect(text) : format;
    switch (r.format) {
    case SetFormat::tle: read_tle(text, check_sum, r); break;
    case SetFormat::omm_csv: read_csv(text, r); break;
    case SetFormat::omm_xml: read_xml(text, r); break;
    case SetFormat::omm_json: read_json(text, r); break;
    // Not reached, since detect returns one of the four concrete formats.
    case SetFormat::automatic: break;
    }
    return r;
}

} // namespace telva::satellite
