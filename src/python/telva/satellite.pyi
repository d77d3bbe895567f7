# Type stub of telva.satellite: artificial satellites (the names public as telva.NAME too are
# the package stub's).
from typing import Sequence, Tuple

from . import (Satellite as Satellite, SatelliteError as SatelliteError, read_satellites as read_satellites,
               satellite_states as satellite_states, satellites_in_field as satellites_in_field)

class SatelliteList(list[Satellite]):
    skipped: Sequence[Tuple[int, str]]
