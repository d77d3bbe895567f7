"""The command python3 -m telva.field (see field.py)."""


def main():
    raise SystemExit(2)
