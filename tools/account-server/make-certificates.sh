#!/usr/bin/env bash
# Makes the local stand-in server's certificates in OUTDIR: a self-signed CA (ca.pem, the file the
# program and the tests trust through TESSARIA_API_CA_FILE) and a server certificate for
# 127.0.0.1 and localhost signed by it (server.pem, server.key). Existing files are kept, so a
# rebuild does not invalidate a CA that a running program trusts.
set -euo pipefail
out=${1:?usage: make-certificates.sh OUTDIR}
mkdir -p "$out"
cd "$out"
if [[ -s ca.pem && -s server.pem && -s server.key ]]; then
  exit 0
fi
rm -f ca.pem ca.key server.pem server.key server.csr ca.srl
umask 077
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -keyout ca.key -out ca.pem \
  -subj "/CN=Tessaria local stand-in CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  2>/dev/null
openssl req -newkey rsa:2048 -nodes -sha256 -keyout server.key -out server.csr \
  -subj "/CN=127.0.0.1" 2>/dev/null
extensions=$(mktemp)
trap 'rm -f "$extensions"' EXIT
cat >"$extensions" <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost
EXT
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -sha256 -days 825 \
  -extfile "$extensions" -out server.pem 2>/dev/null
rm -f server.csr ca.srl ca.key
chmod 644 ca.pem server.pem
