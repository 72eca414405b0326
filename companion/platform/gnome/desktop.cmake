# The GNOME desktop object, linked by the deliverable.
add_library(tarnwick_gnome_desktop STATIC platform/gnome/cast_capture.cpp platform/gnome/gnome_desktop.cpp)
target_link_libraries(tarnwick_gnome_desktop PUBLIC tarnwick_gnome tarnwick_mutter tarnwick_pipewire tarnwick_wayland)
target_link_libraries(tarnwick-companion PRIVATE tarnwick_gnome_desktop)
