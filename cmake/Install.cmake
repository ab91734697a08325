# Installation: the bundle under lib/purgewell, the commands in bin, and the desktop's data files.

# The pictures of the windows that the AppStream metadata lists.
add_subdirectory(tools/screenshots)
