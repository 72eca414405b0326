# Fuzz targets of tarnwick-privileged-command.
