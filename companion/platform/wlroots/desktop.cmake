# The wlroots desktop object, linked by the deliverable: the Wayland
# foundation with the services of the wlroots family.
add_library(tarnwick_wlroots_desktop STATIC platform/wlroots/foreign_toplevels.cpp platform/wlroots/wlroots_desktop.cpp)
target_link_libraries(tarnwick_wlroots_desktop PUBLIC tarnwick_wayland tarnwick_wlroots)
target_link_libraries(tarnwick-companion PRIVATE tarnwick_wlroots_desktop)
