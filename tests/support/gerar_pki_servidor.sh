#!/usr/bin/env bash
# Adds to a test PKI folder (given as $1, already holding the test CA as ca.pem and ca.key)
# the server certificates of the HTTPS tests, all on EC P-256 keys:
#   servidor.pem/.key        localhost and 127.0.0.1, issued by the test CA
#   servidor_nome.pem/.key   issued by the test CA for another host name only
#   servidor_vencido.pem/.key issued by the test CA, expired in 2021
#   alheia.pem               another CA, not trusted by the tests
#   servidor_alheio.pem/.key localhost and 127.0.0.1, issued by that other CA
# The folder is the caller's (tests/support/pki_de_teste.hpp keeps it for the build).
set -euo pipefail
pasta="$1"
cd "$pasta"
export OPENSSL_CONF=/dev/null

cat > servidor.cnf <<'CNF'
[req]
distinguished_name = dn
[dn]
[ext_ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
[ext_local]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
[ext_nome]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:outro.exemplo.invalid
[ca]
default_ca = ca_servidor
[ca_servidor]
database = servidor.idx
new_certs_dir = .
serial = servidor.srl
default_md = sha256
policy = qualquer
copy_extensions = none
unique_subject = no
[qualquer]
commonName = supplied
CNF

chave() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

# nome ca ca_chave extensao assunto
emitir() {
  chave "$1.key"
  openssl req -new -key "$1.key" -subj "$5" -config servidor.cnf -out "$1.csr" 2>/dev/null
  openssl x509 -req -in "$1.csr" -CA "$2" -CAkey "$3" -set_serial "0x$(openssl rand -hex 8)" \
    -days 30 -sha256 \
    -extfile servidor.cnf -extensions "$4" -out "$1.pem" 2>/dev/null
}

emitir servidor ca.pem ca.key ext_local "/CN=localhost"
emitir servidor_nome ca.pem ca.key ext_nome "/CN=outro.exemplo.invalid"

chave alheia.key
openssl req -x509 -new -key alheia.key -days 30 -subj "/CN=AC ALHEIA DE TESTE" \
  -config servidor.cnf -extensions ext_ca -out alheia.pem 2>/dev/null
emitir servidor_alheio alheia.pem alheia.key ext_local "/CN=localhost"

: > servidor.idx
echo 1000 > servidor.srl
chave servidor_vencido.key
openssl req -new -key servidor_vencido.key -subj "/CN=localhost" -config servidor.cnf \
  -out servidor_vencido.csr 2>/dev/null
openssl ca -batch -config servidor.cnf -cert ca.pem -keyfile ca.key -in servidor_vencido.csr \
  -startdate 20200101000000Z -enddate 20210101000000Z -extfile servidor.cnf \
  -extensions ext_local -out servidor_vencido.pem -notext 2>/dev/null
echo ok > servidor_pronto.txt
