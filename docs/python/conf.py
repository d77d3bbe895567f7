# Sphinx configuration of the telva package's reference (cmake --build build --target docs).
# The package is imported from the build tree: the docs target sets PYTHONPATH to it.
import telva

project = "telva"
author = "the telvac developers"
copyright = "the telvac developers"
release = version = getattr(telva, "__version__", "")
extensions = ["sphinx.ext.autodoc"]
autodoc_member_order = "bysource"
autodoc_default_options = {"members": True, "show-inheritance": True}
autodoc_typehints = "signature"


def _plain_text_as_literal(app, what, name, obj, options, lines):
    """The docstrings are written to be read in help(), mostly plain text with aligned
    columns (a name, two or more spaces, its description); one with such columns, or one
    that is not clean reStructuredText, is shown as it is, in a literal block, so that its
    layout survives and it raises no warning.  Indented lines (examples) do not count."""
    import re

    import docutils.utils

    text = "\n".join(lines)
    if not text.strip():
        return
    problems = []

    def observer(msg):
        if msg["level"] >= docutils.utils.Reporter.WARNING_LEVEL and "interpreted text role" not in msg.astext():
            problems.append(msg)

    try:
        settings = {"report_level": 5, "halt_level": 5, "warning_stream": False}
        doc = docutils.utils.new_document("<docstring>", docutils.frontend.get_default_settings(
            docutils.parsers.rst.Parser) if hasattr(docutils.frontend, "get_default_settings")
            else docutils.frontend.OptionParser(components=(docutils.parsers.rst.Parser,)).get_default_values())
        doc.reporter.attach_observer(observer)
        doc.reporter.report_level = 5
        docutils.parsers.rst.Parser().parse(text, doc)
    except Exception:  # anything docutils cannot take is shown as text
        problems.append(None)
    columns = any(re.search(r"[^.\s] {2,}\S", line) for line in lines if line and not line[0].isspace())
    if problems or columns:
        lines[:] = ["::", ""] + ["    " + line for line in text.splitlines()] + [""]


def setup(app):
    import docutils.frontend  # noqa: F401
    import docutils.parsers.rst  # noqa: F401

    app.connect("autodoc-process-docstring", _plain_text_as_literal)

html_theme = "alabaster"
html_theme_options = {"nosidebar": False, "page_width": "1100px"}
html_static_path = []
templates_path = []
exclude_patterns = []
nitpicky = False
