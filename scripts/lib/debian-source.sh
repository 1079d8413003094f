# Sourced by the scripts that build a library for Windows from Debian's own
# source package (the same version as the host's -dev package, with Debian's
# patch series applied).
#
#   debian_source PACKAGE VERSION WORK     unpacks into WORK/src/PACKAGE
#
# Debian's archive is read through a private apt configuration under WORK,
# checked with the Debian archive keyring; the system's apt state is not
# touched.

debian_source() {
  local package=$1 version=$2 work=$3
  mkdir -p "$work/apt/lists/partial" "$work/apt/sources" "$work/src"
  cat >"$work/apt/sources/$package-src.sources" <<SRC
Types: deb-src
URIs: ${VORLO_DEBIAN_MIRROR:-http://deb.debian.org/debian}
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: ${VORLO_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  local apt_opts=(
    -o Dir::Etc::SourceList=/dev/null
    -o Dir::Etc::SourceParts="$work/apt/sources"
    -o Dir::State::Lists="$work/apt/lists"
    -o Dir::Cache="$work/apt/cache"
    -o Debug::NoLocking=1
  )
  apt-get "${apt_opts[@]}" update -qq >&2
  (cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only "$package=$version" >&2)
  local dsc
  dsc=$(ls "$work/src/${package}_"*.dsc)
  # dpkg-source checks every file against the .dsc's checksums.
  (cd "$work/src" && dpkg-source -x "$dsc" "$package" >&2)
}
