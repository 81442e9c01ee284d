# Sourced by the build scripts: the number of jobs a build runs at once, as CMake's own
# CMAKE_BUILD_PARALLEL_LEVEL asks (CMAKE_BUILD_PARALLEL_LEVEL=2 scripts/play.sh), else one a core.
# ctest takes CTEST_PARALLEL_LEVEL the same way, itself.
build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
case $build_jobs in
'' | *[!0-9]* | 0)
  echo "$(basename "$0"): CMAKE_BUILD_PARALLEL_LEVEL must be a number of jobs, 1 or more, not '$build_jobs'" >&2
  exit 2
  ;;
esac
