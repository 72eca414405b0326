# Fuzz targets of tarnwick-companion.
