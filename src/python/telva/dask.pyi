# Type stub of telva.dask: places on Dask collections (python3-dask).  The results are lazy
# Dask collections (a DataFrame, a tuple of arrays), or astropy Quantities with as_astropy=True.
import os
from typing import Any, Optional, Tuple, Union

from . import BodyName, Errors, Kind, Model, Refraction, Site, Time

STAR_COLUMNS: Tuple[str, ...]

def star_places(catalog: Any, tt: Union[float, Time, str], *, kind: Kind = ...,
                site: Union[Site, Tuple[float, ...], None] = ..., deltat: Optional[float] = ...,
                ephemeris_path: Union[str, bytes, os.PathLike[str], None] = ..., horizon: bool = ...,
                refraction: Refraction = ..., errors: Errors = ..., threads: int = ..., model: Model = ...,
                as_astropy: bool = ...) -> Any: ...
def body_places(tt: Any, body: Union[BodyName, str, int], *, kind: Kind = ...,
                site: Union[Site, Tuple[float, ...], None] = ..., deltat: Optional[float] = ...,
                ephemeris_path: Union[str, bytes, os.PathLike[str], None] = ..., horizon: bool = ...,
                refraction: Refraction = ..., errors: Errors = ..., threads: int = ..., model: Model = ...,
                as_astropy: bool = ...) -> Any: ...
