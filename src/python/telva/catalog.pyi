# Type stub of telva.catalog: the command python3 -m telva.catalog (its options are in the
# module's docstring).
from typing import NoReturn, Optional, Sequence

EXIT_OK: int
EXIT_REJECTS: int
EXIT_USAGE: int
EXIT_FAILED: int

class UsageError(Exception): ...

def run(argv: Optional[Sequence[str]] = ...) -> int: ...
def main() -> NoReturn: ...
