# shellcheck shell=bash
# Sourced by the scripts that need to know this machine's apt sources
# (bash).

# The binary entries of this machine's apt sources for one release, one line
# each: "URI SUITE SIGNED-BY COMPONENT..." (SIGNED-BY "-" when unset), from
# deb822 .sources files and from one-line sources.list files alike.
apt_binary_entries() {
  local codename="$1" file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -e "${file}" ] || continue
    awk -v codename="${codename}" '
      function flush(   n, i, s, suite) {
        if (types ~ /(^|[ \t])deb([ \t]|$)/ && enabled !~ /^[ \t]*no/) {
          n = split(suites, s, /[ \t]+/)
          for (i = 1; i <= n; i++) {
            suite = s[i]
            if (suite == "" || index(suite, codename) != 1) continue
            split(uris, u, /[ \t]+/)
            for (j in u) if (u[j] != "") print u[j], suite, (signed == "" ? "-" : signed), components
          }
        }
        types = ""; uris = ""; suites = ""; components = ""; signed = ""; enabled = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^Types:/ { types = substr($0, 7) }
      /^URIs:/ { uris = substr($0, 6) }
      /^Suites:/ { suites = substr($0, 8) }
      /^Components:/ { components = substr($0, 12) }
      /^Signed-By:/ { signed = $2 }
      /^Enabled:/ { enabled = substr($0, 9) }
      END { flush() }' "${file}"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "${file}" ] || continue
    awk -v codename="${codename}" '
      $1 == "deb" {
        i = 2; signed = "-"
        if ($2 ~ /^\[/) {
          for (; i <= NF; i++) {
            if ($i ~ /signed-by=/) { signed = $i; sub(/.*signed-by=/, "", signed); sub(/\]$/, "", signed) }
            if ($i ~ /\]$/) break
          }
          i++
        }
        if (index($(i + 1), codename) != 1) next
        line = $i " " $(i + 1) " " signed
        for (j = i + 2; j <= NF; j++) line = line " " $j
        print line
      }' "${file}"
  done
}
