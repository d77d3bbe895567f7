"""What the docs target built: the C reference has a page for each installed header
and an introduction on its index page, lists only the interface (not the export macro); the
Python reference documents the telva package's public functions, and the tutorial is there.

    /usr/bin/python3 check_docs_output.py BUILD_DIR
"""
import ast
import html
import os
import re
import sys

docs = os.path.join(sys.argv[1], "docs")
failures = []


def text_of(path):
    try:
        with open(path, encoding="utf-8") as f:
            page = f.read()
    except OSError as e:
        failures.append("%s: %s" % (path, e))
        return ""
    page = re.sub(r"<script.*?</script>", " ", page, flags=re.S)
    return html.unescape(re.sub(r"<[^>]+>", " ", page))


c_html = os.path.join(docs, "html")
# A page for each installed header, and no documentation marker left as text on any page.
for header in ("telva.h", "telva_civil.h", "telva_r.h", "telva_messages.h", "telva_model.h", "telva_ephem.h",
               "telva_minor.h", "telva_data.h", "telva_almanac.h", "telva_satellite.h", "telva_sky.h"):
    page = header[:-2].replace("_", "__") + "_8h.html"
    if header not in text_of(os.path.join(c_html, page)):
        failures.append("C reference: no page for %s" % header)
for page in sorted(os.listdir(c_html)) if os.path.isdir(c_html) else []:
    if page.endswith(".html") and re.search(r"/\*\*<|/\*!<", text_of(os.path.join(c_html, page))):
        failures.append("C reference: %s shows a documentation marker as text" % page)
index = text_of(os.path.join(c_html, "index.html"))
for phrase in ("The headers", "telva_messages.h", "telva_model.h", "telva_r.h", "A first program", "Time scales",
               "A program per header", "Statuses, threads and state"):
    if phrase not in index:
        failures.append("C reference index: no %r" % phrase)
for name, page in (("telva_set_message_handler", "telva__messages_8h.html"),
                   ("telva_context_span", "telva__r_8h.html"), ("rise_transit_set", "telva__civil_8h.html")):
    if name not in text_of(os.path.join(c_html, page)):
        failures.append("C reference: %s not documented" % name)
# A function whose comment describes each parameter has them as fields (the filter's \param).
for page, function, parameter in (("telva_8h.html", "julian_date", "hour"),
                                  ("telva__messages_8h.html", "telva_set_message_handler", "handler")):
    text = text_of(os.path.join(c_html, page))
    if not re.search(r"Parameters\s+.*?\b%s\b" % parameter, text[text.find(function):], re.S):
        failures.append("C reference: the parameters of %s are not listed as fields" % function)
for header in ("telva_r", "telva_minor", "telva_data"):
    if not re.search(r"int\s+main\s*\(\s*void\s*\)", text_of(os.path.join(c_html, header + "_8c-example.html"))):
        failures.append("C reference: no example page of %s.c" % header)
if "TELVA_API" in text_of(os.path.join(c_html, "globals_defs.html")):
    failures.append("C reference lists the export macro TELVA_API")

py_html = os.path.join(docs, "python", "html")
try:
    with open(os.path.join(py_html, "reference.html"), encoding="utf-8") as f:
        anchors = set(re.findall(r'id="(telva[\w.]*)"', f.read()))
except OSError as e:
    anchors = set()
    failures.append("Python reference: %s" % e)
for name in ("telva.star_places", "telva.body_places", "telva.horizon", "telva.events", "telva.utc_to_tt",
             "telva.delta_t", "telva.Site", "telva.Ephemeris", "telva.dask.star_places", "telva.dask.body_places"):
    if name not in anchors:
        failures.append("Python reference: %s missing" % name)
# Every public function and class of the package (the stub's) has its entry, and its docstring's
# numpydoc sections are rendered as fields (a field list with its parameters), not as a literal
# block of the docstring's text (examples aside).
try:
    with open(os.path.join(py_html, "reference.html"), encoding="utf-8") as f:
        reference = f.read()
except OSError:
    reference = ""
# The package's stub gives the names of telva, each module's stub (telva/NAME.pyi) those it
# defines itself (the command telva.catalog is documented by its docstring alone).
stub_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "python", "telva")
entries = []
for stub_file in sorted(f for f in os.listdir(stub_dir) if f.endswith(".pyi") and f != "catalog.pyi"):
    prefix = "telva." if stub_file == "__init__.pyi" else "telva.%s." % stub_file[:-4]
    with open(os.path.join(stub_dir, stub_file), encoding="utf-8") as f:
        entries += [(prefix + node.name, node) for node in ast.parse(f.read()).body
                    if isinstance(node, (ast.FunctionDef, ast.ClassDef))]
for qualified, node in entries:
    if not isinstance(node, (ast.FunctionDef, ast.ClassDef)) or node.name.startswith("_"):
        continue
    start = reference.find('id="%s"' % qualified)
    if start < 0:
        failures.append("Python reference: %s missing" % qualified)
        continue
    # The entry runs to the next signature or the next section (whose module text is not
    # the entry's), whichever comes first.
    ends = [e for e in (reference.find('<dt class="sig sig-object py"', start + 1),
                        reference.find("<section", start + 1)) if e > 0]
    entry = reference[start:min(ends) if ends else len(reference)]
    takes = isinstance(node, ast.FunctionDef) and (node.args.args or node.args.kwonlyargs)
    if takes and not re.search(r'<dl class="field-list[^"]*">\s*<dt class="field-odd">Parameters', entry):
        failures.append("Python reference: %s has no Parameters field list" % qualified)
    if re.search(r'<div class="highlight-default notranslate">', entry):
        failures.append("Python reference: %s is shown as a literal block" % qualified)
# The page "coming from": its mappings, read without the spaces the markup puts into code.
coming = re.sub(r"\s+", "", text_of(os.path.join(py_html, "coming_from.html")))
for phrase in ("Coming from Skyfield or astropy", "telva.body_places(t, \"Mars\")", "as_astropy=True",
               "telva.star_places(t, coord)", "telva.Site(52 * u.deg, 9.72 * u.deg, 60 * u.m)"):
    if re.sub(r"\s+", "", phrase) not in coming:
        failures.append("coming from Skyfield or astropy: no %r" % phrase)
tutorial = text_of(os.path.join(py_html, "tutorial.html"))
for phrase in ("Jupiter tonight", "a million catalog stars", "every minute of a year"):
    if phrase not in tutorial:
        failures.append("tutorial: no %r" % phrase)

for f in failures:
    print("FAIL " + f)
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
