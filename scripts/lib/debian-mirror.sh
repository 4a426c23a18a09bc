# Prints the Debian archive this machine's apt takes its packages from (the
# first "deb" source naming the debian archive, deb822 or one-line form), so
# that systems made with debootstrap use the same mirror or proxy.
#
#   source scripts/lib/debian-mirror.sh; debian_mirror
debian_mirror() {
    local files=() file mirror
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [[ -f $file ]] && files+=("$file")
    done
    mirror=$(awk '
        FILENAME ~ /\.sources$/ && tolower($1) == "uris:" { for (i = 2; i <= NF; i++) print $i; next }
        FILENAME !~ /\.sources$/ && $1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z+]+:\/\//) { print $i; break } }
    ' "${files[@]}" /dev/null | grep -vE 'security|/debian-(ports|backports)' | grep -E '/debian/?$' | head -n 1)
    if [[ -z $mirror ]]; then
        echo "debian-mirror: no Debian archive in this machine's apt sources" >&2
        return 1
    fi
    printf '%s\n' "${mirror%/}"
}
