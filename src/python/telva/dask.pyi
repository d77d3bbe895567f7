# Type stub of telva.dask: places on Dask collections (python3-dask).  The results are lazy
# Dask collections (a DataFrame, a tuple of arrays), or astropy Quantities with as_astropy=True.
import os
from typing import Any, Optional, Tuple, Union

from . import BodyName, Errors, FieldIndex, Kind, Model, Refraction, Site, Time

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
def field_index(elements: Any, t0: Union[Time, float], t1: Union[Time, float], *, client: Any,
                parts_dir: Union[str, os.PathLike[str]], partitions: Optional[int] = ..., threads: int = ...,
                perturbed: bool = ..., big_three: bool = ..., slice_days: float = ..., cell_deg: float = ...,
                ephemeris_path: Union[str, bytes, os.PathLike[str], None] = ...,
                progress: bool = ...) -> FieldIndex: ...
