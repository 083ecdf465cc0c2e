#!/bin/sh
# Authenticode signing (SHA-256, osslsigncode) with the key the environment
# names:
#   VRAMTAP_SIGN_PKCS12 and VRAMTAP_SIGN_PASSWORD   a PKCS#12 file and its password
#   VRAMTAP_SIGN_CERT and VRAMTAP_SIGN_KEY          PEM files (VRAMTAP_SIGN_PASSWORD
#                                                   if the key is encrypted)
#   VRAMTAP_SIGN_TIMESTAMP_URL                      an RFC 3161 server, optional
#
#   sign.sh check      exits 0 when a usable key is named, 3 (saying so in one
#                      line) when none is, and 1 with a one-line error that
#                      names the file when what is named cannot be used
#   sign.sh FILE...    signs each PE file in place
#
# The signing time is SOURCE_DATE_EPOCH, so that the same bytes signed with
# the same RSA key give the same file; a timestamp server adds its own time.
# The password reaches openssl and osslsigncode through a private temporary
# file, never a command line, and neither the key nor the password is copied
# anywhere else.
set -eu

fail() {
    echo "sign: $*" >&2
    exit 1
}

p12=${VRAMTAP_SIGN_PKCS12:-}
cert=${VRAMTAP_SIGN_CERT:-}
key=${VRAMTAP_SIGN_KEY:-}
if [ -z "$p12$cert$key" ]; then
    [ -z "${VRAMTAP_SIGN_PASSWORD:-}${VRAMTAP_SIGN_TIMESTAMP_URL:-}" ] ||
        fail "VRAMTAP_SIGN_PASSWORD or VRAMTAP_SIGN_TIMESTAMP_URL is set, but no key: set VRAMTAP_SIGN_PKCS12, or VRAMTAP_SIGN_CERT and VRAMTAP_SIGN_KEY"
    [ "${1:-}" = check ] || fail "no key to sign with: set VRAMTAP_SIGN_PKCS12, or VRAMTAP_SIGN_CERT and VRAMTAP_SIGN_KEY"
    echo "sign: no signing key is named (VRAMTAP_SIGN_PKCS12, or VRAMTAP_SIGN_CERT and VRAMTAP_SIGN_KEY): unsigned"
    exit 3
fi
if [ -n "$p12" ]; then
    [ -z "$cert$key" ] || fail "set VRAMTAP_SIGN_PKCS12, or VRAMTAP_SIGN_CERT and VRAMTAP_SIGN_KEY, not both"
    [ -r "$p12" ] || fail "cannot read the PKCS#12 file $p12"
else
    [ -n "$cert" ] || fail "VRAMTAP_SIGN_KEY needs VRAMTAP_SIGN_CERT"
    [ -n "$key" ] || fail "VRAMTAP_SIGN_CERT needs VRAMTAP_SIGN_KEY"
    [ -r "$cert" ] || fail "cannot read the certificate $cert"
    [ -r "$key" ] || fail "cannot read the key $key"
fi

pass=$(mktemp) # mode 0600
trap 'rm -f "$pass"' EXIT
trap 'exit 1' HUP INT TERM
printf '%s\n' "${VRAMTAP_SIGN_PASSWORD:-}" >"$pass" # printf is built in: no command line

# Open what is named before anything is signed, so that a wrong password or
# file fails at once, with the file's name; openssl reads only, and prompts
# for nothing.
if [ -n "$p12" ]; then
    openssl pkcs12 -in "$p12" -passin "file:$pass" -noout 2>/dev/null ||
        openssl pkcs12 -legacy -in "$p12" -passin "file:$pass" -noout 2>/dev/null ||
        fail "cannot open the PKCS#12 file $p12 (is VRAMTAP_SIGN_PASSWORD right?)"
else
    cert_key=$(openssl x509 -in "$cert" -noout -pubkey 2>/dev/null) ||
        fail "cannot read a PEM certificate from $cert"
    key_key=$(openssl pkey -in "$key" -passin "file:$pass" -pubout 2>/dev/null) ||
        fail "cannot open the PEM key $key (is VRAMTAP_SIGN_PASSWORD right?)"
    [ "$cert_key" = "$key_key" ] || fail "the key $key does not belong to the certificate $cert"
fi
[ "${1:-}" = check ] && exit 0

[ $# -gt 0 ] || fail "usage: sign.sh check | sign.sh FILE..."
case "${SOURCE_DATE_EPOCH:-}" in
    '' | *[!0-9]*) fail "SOURCE_DATE_EPOCH must be set to the signing time, in seconds" ;;
esac
sign_file() { # FILE
    file=$1
    if [ -n "$p12" ]; then
        set -- -pkcs12 "$p12"
    else
        set -- -certs "$cert" -key "$key"
    fi
    [ -z "${VRAMTAP_SIGN_TIMESTAMP_URL:-}" ] || set -- "$@" -ts "$VRAMTAP_SIGN_TIMESTAMP_URL"
    osslsigncode sign "$@" -readpass "$pass" -h sha256 -time "$SOURCE_DATE_EPOCH" \
        -in "$file" -out "$file.signed" >/dev/null ||
        { rm -f "$file.signed"; fail "osslsigncode could not sign $file"; }
    mv "$file.signed" "$file"
}
for file; do
    sign_file "$file"
done
