# Sourced by the build scripts from the checkout's top folder: sets
# `launcher` to the CMake arguments that put ccache in front of the
# compilers, or to nothing when ccache is not installed. A compiler cache
# makes rebuilds after small changes, and a second build tree, much cheaper.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths under the checkout are hashed relative to it, and the build
  # folder is left out, so every clone of the project shares one cache.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
fi
