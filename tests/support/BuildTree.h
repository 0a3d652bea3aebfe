#pragma once

// Paths into the build tree are compiled in relative to the test program's
// own folder and made absolute when used, so no compiled file names the
// folder a checkout happens to sit in: the compiler cache then serves every
// checkout alike. Tests reach them through the names their CMakeLists gives
// (sf_build_tree_paths), e.g. DEMO_SITE.

// The absolute path of relative, taken from the running program's folder.
// The text lives as long as the program.
const char* BuildTreePath(const char* relative);
