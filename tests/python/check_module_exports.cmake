# The export check of the C library, applied to a Python module (EXTRA: its init function).
cmake_minimum_required(VERSION 3.18)
include("${CHECK}")
