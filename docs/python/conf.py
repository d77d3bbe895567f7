# Sphinx configuration of the telva package's reference (cmake --build build --target docs).
# The package is imported from the build tree: the docs target sets PYTHONPATH to it.
import re

import docutils.frontend
import docutils.parsers.rst
import docutils.utils

import telva

project = "telva"
author = "the telvac developers"
copyright = "the telvac developers"
release = version = getattr(telva, "__version__", "")
# numpydoc (Debian's python3-numpydoc) renders the docstrings' sections (Parameters, Returns,
# Raises, Examples) as fields.
extensions = ["sphinx.ext.autodoc", "numpydoc"]
numpydoc_show_class_members = False  # autodoc lists the members itself
numpydoc_class_members_toctree = False
numpydoc_xref_param_type = False
autodoc_member_order = "bysource"
autodoc_default_options = {"members": True, "show-inheritance": True}
autodoc_typehints = "signature"
html_theme = "alabaster"
html_theme_options = {"page_width": "1100px"}


def _rst_problems(text):
    """The warnings and errors docutils finds in text as reStructuredText (unknown roles
    aside: Sphinx knows them); None stands for text docutils could not take at all."""
    problems = []

    def observer(msg):
        if msg["level"] >= docutils.utils.Reporter.WARNING_LEVEL and "interpreted text role" not in msg.astext():
            problems.append(msg)

    try:
        if hasattr(docutils.frontend, "get_default_settings"):
            settings = docutils.frontend.get_default_settings(docutils.parsers.rst.Parser)
        else:
            settings = docutils.frontend.OptionParser(components=(docutils.parsers.rst.Parser,)).get_default_values()
        settings.report_level = 5  # nothing printed: the observer collects
        doc = docutils.utils.new_document("<docstring>", settings)
        doc.reporter.attach_observer(observer)
        docutils.parsers.rst.Parser().parse(text, doc)
    except Exception:
        problems.append(None)
    return problems


_SECTION = re.compile(r"^(Parameters|Returns|Raises|Examples|Attributes|Yields|Warns|See Also|Notes)\n-{3,}$", re.M)


def _plain_text_as_literal(app, what, name, obj, options, lines):
    """A docstring with numpydoc sections is left to numpydoc (which runs after this).  The
    others (the modules' and the internals') are written to be read in help(), plain text with aligned
    columns (a name, two or more spaces, its description); one with such columns, or one
    that is not clean reStructuredText, is shown as it is, in a literal block, so that its
    layout survives and it raises no warning.  Indented lines (examples) do not count."""
    text = "\n".join(lines)
    if not text.strip() or _SECTION.search(text):
        return
    columns = any(re.search(r"[^.\s] {2,}\S", line) for line in lines if line and not line[0].isspace())
    if columns or _rst_problems(text):
        lines[:] = ["::", ""] + ["    " + line for line in text.splitlines()] + [""]


def setup(app):
    app.connect("autodoc-process-docstring", _plain_text_as_literal, priority=100)
