# Sourced by the scripts that configure a build: ccache, when installed,
# keeps compiled objects across builds and clones. Paths under the clone's
# parent are hashed relative to it, so another clone beside this one reuses
# them. Sets `launcher` to the cmake settings that put it in front of the
# compilers (empty without ccache).
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}"
  export CCACHE_NOHASHDIR=1
  # The libraries and tests use precompiled headers: ccache caches their
  # compiles only when told that the header's macros and time stamps are
  # the build's business (see PRECOMPILED HEADERS in ccache's manual).
  case ",${CCACHE_SLOPPINESS:-}," in
    *,pch_defines,*) ;;
    *) export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros" ;;
  esac
fi
