#!/usr/bin/env bash
# Makes the development settings copy: a P-256 key for the test backup line, self-signed
# certificates for it (the loopback names, and another host name), and mirvok-settings.json
# pinning the SHA-256 of the key's SubjectPublicKeyInfo. Test material only.
set -euo pipefail
cd "$(dirname "$0")"

openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out backup-line-key.pem
issue() {  # file, subject alternative names
    openssl req -x509 -new -key backup-line-key.pem -sha256 -days 7300 -subj "/CN=Mirvok backup line" \
        -addext "subjectAltName=$2" -addext "basicConstraints=critical,CA:FALSE" -out "$1"
}
issue backup-line-cert.pem "DNS:localhost,IP:127.0.0.1,IP:::1"
issue backup-line-other-host-cert.pem "DNS:other-host.mirvok.test"

pin=$(openssl pkey -in backup-line-key.pem -pubout -outform DER | openssl dgst -sha256 -binary | base64)
cat > mirvok-settings.json <<JSON
{
  "backup_key_pin": "$pin"
}
JSON
