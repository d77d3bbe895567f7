# Type stub of telva.field: the field index of minor bodies (the command python3 -m telva.field
# is described in the module's text).  FieldIndex, FieldIndexError and in_field are the package
# stub's (telva.NAME too).
import os
from typing import Any, Literal, Tuple, Union

from . import FieldIndex as FieldIndex, FieldIndexError as FieldIndexError, in_field as in_field

def read_element_set(path: Union[str, bytes, os.PathLike[str]], *,
                     format: Literal["auto", "mpcorb", "mpc_comet", "sbdb_json", "sbdb_csv"] = ...
                     ) -> Tuple[Any, list[Tuple[int, str]]]: ...
