#!/usr/bin/env bash
# Makes a signing key pair for one section of the signed line catalogue: writes the P-256 private
# key (PEM, PKCS#8, mode 0600) to the file given, refusing to overwrite one, and prints the public
# half as the settings file takes it (catalog_production_key or catalog_test_key): the
# uncompressed point, 65 bytes, in standard Base64.
#
# The private key of a production line's catalogue never goes into the repository.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 PRIVATE-KEY-FILE" >&2
  exit 2
fi
key=$1
if [[ -e $key ]]; then
  echo "$key exists; not replaced" >&2
  exit 1
fi

(umask 077 && openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$key")
# A P-256 SubjectPublicKeyInfo ends in the 65-byte uncompressed point.
openssl pkey -in "$key" -pubout -outform DER | tail -c 65 | base64 -w 0
echo
