#!/usr/bin/env bash
# Makes the development settings copy: a P-256 key for the test backup line, self-signed
# certificates for it (the loopback names, and another host name), the two signing keys of the
# line catalogue (scripts/make-catalog-key.sh), and mirvok-settings.json pinning the SHA-256 of
# the backup key's SubjectPublicKeyInfo and naming the catalogue's public keys and a loopback
# catalogue address. Test material only.
set -euo pipefail
cd "$(dirname "$0")"

openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out backup-line-key.pem
issue() {  # file, subject alternative names
    openssl req -x509 -new -key backup-line-key.pem -sha256 -days 7300 -subj "/CN=Mirvok backup line" \
        -addext "subjectAltName=$2" -addext "basicConstraints=critical,CA:FALSE" -out "$1"
}
issue backup-line-cert.pem "DNS:localhost,IP:127.0.0.1,IP:::1"
issue backup-line-other-host-cert.pem "DNS:other-host.mirvok.test"

rm -f catalog-production-key.pem catalog-test-key.pem
production_key=$(../../scripts/make-catalog-key.sh catalog-production-key.pem)
test_key=$(../../scripts/make-catalog-key.sh catalog-test-key.pem)

pin=$(openssl pkey -in backup-line-key.pem -pubout -outform DER | openssl dgst -sha256 -binary | base64)
cat > mirvok-settings.json <<JSON
{
  "backup_key_pin": "$pin",
  "desktop_session_token_prefix": "pcs_",
  "catalog_url": "https://localhost:8443/chat-config/chat-lines.json",
  "catalog_production_key": "$production_key",
  "catalog_test_key": "$test_key"
}
JSON
