#!/bin/sh
# Prints the URI of the Debian archive that this machine's apt sources use for
# Debian 12 (bookworm): its mirror or proxy, so that what is added to apt
# (bookworm-backports) or fetched from it (the arm64 root) comes the way the
# machine already fetches Debian. Reads, in apt's order, sources.list and then
# the .list and .sources files of sources.list.d/ in the folder that
# VRAMTAP_APT_DIR names (by default /etc/apt), and takes the first entry that
#   - is enabled, of type deb (not deb-src only), at a scheme://... URI
#     (not cdrom:, not an apt method's mirror+ list);
#   - has the suite bookworm itself (not bookworm-security, -updates or
#     -backports) and main among its components;
#   - names no keyring, or Debian's archive keyring
#     (/usr/share/keyrings/debian-archive-*), as Signed-By.
# The last tells Debian's own archive from a third party's that also serves
# "bookworm main": Debian asks every third-party repository to name its own
# keyring with Signed-By. Exits 1, with one line on stderr, when no entry fits.
set -eu
dir=${VRAMTAP_APT_DIR:-/etc/apt}

# apt's order: sources.list, then sources.list.d/ by name; other files there are not apt's.
files=""
[ ! -f "$dir/sources.list" ] || files=$dir/sources.list
for file in "$dir"/sources.list.d/*; do
    case $file in
        *.list|*.sources) [ ! -f "$file" ] || files="$files
$file" ;;
    esac
done

uri=""
if [ -n "$files" ]; then
    uri=$(echo "$files" | while IFS= read -r file; do
        [ -n "$file" ] || continue
        case $file in
            *.sources) format=deb822 ;;
            *) format=list ;;
        esac
        awk -v format="$format" '
            function fits(types, uris, suites, components, keyring,    u) {
                if ((" " types " ") !~ / deb / || (" " suites " ") !~ / bookworm / || (" " components " ") !~ / main /)
                    return 0
                if (keyring != "" && keyring !~ /^\/usr\/share\/keyrings\/debian-archive-[^ ]*$/)
                    return 0
                split(uris, u, " ")
                if (u[1] !~ /^[a-z]+:\/\//)
                    return 0
                print u[1]
                found = 1
                exit 0 # through END, which then has nothing more to say
            }
            # One-line style: deb [options] URI SUITE COMPONENT...
            format == "list" {
                sub(/#.*/, "")
                keyring = ""
                if (match($0, /\[[^]]*\]/)) {
                    n = split(substr($0, RSTART + 1, RLENGTH - 2), options, " ")
                    for (i = 1; i <= n; i++)
                        if (options[i] ~ /^signed-by=/)
                            keyring = substr(options[i], 11)
                    $0 = substr($0, 1, RSTART - 1) " " substr($0, RSTART + RLENGTH)
                }
                components = ""
                for (i = 4; i <= NF; i++)
                    components = components " " $i
                fits($1, $2, $3, components, keyring)
                next
            }
            # deb822 style: stanzas of "Field: value" lines (continued by
            # indented lines), apart by blank lines, with # comment lines.
            function stanza_ends() {
                if (tolower(field["enabled"]) != "no")
                    fits(field["types"], field["uris"], field["suites"], field["components"], field["signed-by"])
                split("", field)
                name = ""
            }
            /^#/ { next }
            /^[ \t]*$/ { stanza_ends(); next }
            /^[ \t]/ { if (name != "") field[name] = field[name] " " $0; next }
            {
                at = index($0, ":")
                if (at == 0)
                    next
                name = tolower(substr($0, 1, at - 1))
                field[name] = substr($0, at + 1)
                gsub(/^[ \t]+|[ \t]+$/, "", field[name])
            }
            END { if (format == "deb822" && !found) stanza_ends() }
        ' "$file"
    done | head -n 1)
fi
if [ -z "$uri" ]; then
    echo "no apt source in $dir lists Debian bookworm with main (an entry of suite bookworm, component main, and no keyring or Debian's archive keyring)" >&2
    exit 1
fi
echo "$uri"
