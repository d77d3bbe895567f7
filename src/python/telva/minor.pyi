# Type stub of telva.minor: asteroids and comets, all public as telva.NAME too (the package
# stub's).
from . import (MINOR_BODIES as MINOR_BODIES, MinorBody as MinorBody, body_places as body_places,
               minor_places as minor_places, read_elements as read_elements, write_spk as write_spk)
