#!/usr/bin/env bash
# Makes the test PKI of the security tests in the folder given as $1: a test CA whose name
# carries "RFB", A1 certificates as PFX files (password 1234) with ICP-Brasil-style subjects
# and subject alternative names, an expired one, one of another company, two that expire in
# 15 and 16 days, one under the shop's name that signs itself (autoassinado), and a softhsm2
# token (its own SOFTHSM2_CONF) holding the A1 key and certificate as an A3 card would. The folder is the caller's: tests/support/pki_de_teste.hpp
# keeps it for the build and makes it again when this script changes or the day turns.
set -euo pipefail
pasta="$1"
mkdir -p "$pasta"
cd "$pasta"
export OPENSSL_CONF=/dev/null

cat > ca.cnf <<'CNF'
[req]
distinguished_name = dn
[dn]
[ext_ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ext_a1]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, nonRepudiation, keyEncipherment
extendedKeyUsage = clientAuth, emailProtection
subjectAltName = otherName:2.16.76.1.3.4;OCTETSTRING:0101198012345678909000000000000000000000000,otherName:2.16.76.1.3.2;OCTETSTRING:RESPONSAVEL TESTE,otherName:2.16.76.1.3.3;OCTETSTRING:12345678000195,otherName:2.16.76.1.3.7;OCTETSTRING:000000000000
[ext_san]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, nonRepudiation, keyEncipherment
subjectAltName = otherName:2.16.76.1.3.3;OCTETSTRING:11222333000181
[ext_cpf]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, nonRepudiation, keyEncipherment
subjectAltName = email:fulano@example.com,otherName:2.16.76.1.3.1;OCTETSTRING:0101198012345678909000000000000000000000000
[ext_falsa]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, nonRepudiation, keyEncipherment
authorityKeyIdentifier = keyid:always
subjectAltName = otherName:2.16.76.1.3.3;OCTETSTRING:12345678000195
[ext_simples]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, nonRepudiation, keyEncipherment
[ca]
default_ca = ca_teste
[ca_teste]
database = ca.idx
new_certs_dir = .
serial = ca.srl
default_md = sha256
policy = qualquer
copy_extensions = none
unique_subject = no
[qualquer]
commonName = supplied
CNF

# The CA is valid from 2020 on, so that the chains of the certificates below hold at the dates
# the tests sign with them (the expired one's included).
: > ca.idx
echo 01 > ca.srl
openssl req -new -newkey rsa:2048 -nodes -keyout ca.key -out ca.csr \
  -subj "/C=BR/O=ICP-Brasil/CN=AC ZELT TESTE RFB v5" -config ca.cnf 2>/dev/null
openssl ca -batch -config ca.cnf -selfsign -keyfile ca.key -in ca.csr -preserveDN \
  -startdate 20200101000000Z -days 3650 -extfile ca.cnf -extensions ext_ca -out ca.pem -notext 2>/dev/null

# Key generation is the slow part: the A1 key is its own (the token gets it too), every other
# certificate shares one key.
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out comum.key 2>/dev/null

# The certificates are valid from 2024-01-01 (before the date of the tests' sample documents,
# whose signers are judged at that date) until the given number of days from now.
# nome serial assunto extensao dias [chave existente]
emitir() {
  local nome="$1" serial="$2" assunto="$3" ext="$4" dias="$5" chave="${6:-}"
  if [ -n "$chave" ]; then
    cp "$chave" "$nome.key"
    openssl req -new -key "$nome.key" -out "$nome.csr" -subj "$assunto" -config ca.cnf 2>/dev/null
  else
    openssl req -new -newkey rsa:2048 -nodes -keyout "$nome.key" -out "$nome.csr" \
      -subj "$assunto" -config ca.cnf 2>/dev/null
  fi
  echo "${serial#0x}" > ca.srl
  openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in "$nome.csr" -preserveDN \
    -startdate 20240101000000Z -days "$dias" -extfile ca.cnf -extensions "$ext" \
    -out "$nome.pem" -notext 2>/dev/null
  openssl pkcs12 -export -inkey "$nome.key" -in "$nome.pem" -certfile ca.pem \
    -passout pass:1234 -name "$nome" -out "$nome.pfx"
  openssl x509 -in "$nome.pem" -outform DER -out "$nome.der"
}

emitir a1 0x8A1B2C3D4E5F6071 "/C=BR/O=ICP-Brasil/OU=Certificado PJ A1/CN=EMPRESA TESTE LTDA:12345678000195" ext_a1 365
emitir san 0x0102030405 "/C=BR/O=ICP-Brasil/CN=EMPRESA SO SAN LTDA" ext_san 365 comum.key
emitir cpf 0x0C0D0E "/C=BR/O=ICP-Brasil/CN=FULANO DE TAL" ext_cpf 365 comum.key
emitir outra 0x11 "/C=BR/O=ICP-Brasil/CN=OUTRA EMPRESA SA:11222333000181" ext_simples 365 comum.key
emitir d16 0x16 "/C=BR/O=ICP-Brasil/CN=EMPRESA TESTE LTDA:12345678000195" ext_simples 16 comum.key
emitir d15 0x15 "/C=BR/O=ICP-Brasil/CN=EMPRESA TESTE LTDA:12345678000195" ext_simples 15 comum.key

# A made-up authority under the test CA's very name, with a key of its own (comum.key), and a
# certificate of the shop it signed, naming that key as its authority's.
openssl req -new -key comum.key -out falsa-ca.csr -subj "/C=BR/O=ICP-Brasil/CN=AC ZELT TESTE RFB v5" \
  -config ca.cnf 2>/dev/null
echo 0F > ca.srl
openssl ca -batch -config ca.cnf -selfsign -keyfile comum.key -in falsa-ca.csr -preserveDN \
  -startdate 20200101000000Z -days 3650 -extfile ca.cnf -extensions ext_ca -out falsa-ca.pem -notext 2>/dev/null
openssl req -new -key comum.key -out falsa.csr -config ca.cnf \
  -subj "/C=BR/O=ICP-Brasil/OU=Certificado PJ A1/CN=EMPRESA TESTE LTDA:12345678000195" 2>/dev/null
echo 0E > ca.srl
openssl ca -batch -config ca.cnf -cert falsa-ca.pem -keyfile comum.key -in falsa.csr -preserveDN \
  -startdate 20240101000000Z -days 365 -extfile ca.cnf -extensions ext_falsa -out falsa.pem -notext 2>/dev/null
openssl x509 -in falsa.pem -outform DER -out falsa.der

# Under the shop's name and CNPJ, but issued by no authority: signed with its own key.
openssl req -new -key comum.key -out autoassinado.csr -config ca.cnf \
  -subj "/C=BR/O=ICP-Brasil/OU=Certificado PJ A1/CN=EMPRESA TESTE LTDA:12345678000195" 2>/dev/null
echo 0A > ca.srl
openssl ca -batch -config ca.cnf -selfsign -keyfile comum.key -in autoassinado.csr -preserveDN \
  -startdate 20240101000000Z -days 365 -extfile ca.cnf -extensions ext_a1 \
  -out autoassinado.pem -notext 2>/dev/null
openssl pkcs12 -export -inkey comum.key -in autoassinado.pem -passout pass:1234 -out autoassinado.pfx

# A PFX with the certificate only, no private key.
openssl pkcs12 -export -nokeys -in a1.pem -passout pass:1234 -out sochave.pfx

# Expired: issued through the CA database, which takes explicit dates.
: > ca.idx
echo 2A > ca.srl
cp comum.key expirado.key
openssl req -new -key expirado.key -out expirado.csr \
  -subj "/C=BR/O=ICP-Brasil/CN=EMPRESA TESTE LTDA:12345678000195" -config ca.cnf 2>/dev/null
openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in expirado.csr \
  -startdate 20200101000000Z -enddate 20210101120000Z -extfile ca.cnf -extensions ext_simples \
  -out expirado.pem -notext 2>/dev/null
openssl pkcs12 -export -inkey expirado.key -in expirado.pem -passout pass:1234 -out expirado.pfx

# The A3 stand-in: the A1 key and certificate on a softhsm2 token.
mkdir -p tokens
cat > softhsm2.conf <<CONF
directories.tokendir = $pasta/tokens
objectstore.backend = file
log.level = ERROR
CONF
export SOFTHSM2_CONF="$pasta/softhsm2.conf"
modulo=""
for m in /usr/lib/softhsm/libsofthsm2.so /usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so; do
  [ -f "$m" ] && modulo="$m" && break
done
echo "$modulo" > modulo.txt
softhsm2-util --init-token --free --label ZeltA3 --pin 1234 --so-pin 5678 >/dev/null
openssl pkcs8 -topk8 -nocrypt -in a1.key -out a1.p8.pem
softhsm2-util --import a1.p8.pem --token ZeltA3 --label a1 --id 01 --pin 1234 >/dev/null
pkcs11-tool --module "$modulo" --token-label ZeltA3 --login --pin 1234 \
  --write-object a1.der --type cert --id 01 --label a1 >/dev/null 2>&1
echo ok > pronto.txt
