#!/usr/bin/env bash
# Makes, in the folder $1, the PKI of the tests of the fetch of missing authorities: a root
# trusted by the test's settings ("raiz"), another that nothing trusts ("outra-raiz"), their
# intermediates (each in DER, PEM and PKCS#7 for the repository to serve), and signers whose AIA
# names addresses under $2 (the local repository's base address) or $3 (a closed port). Also
# the signers judged for their holder and usage, issued by the trusted root itself. Everything
# is valid from now for a year; the authorities' keys are P-256, the signers' one RSA key.
set -euo pipefail
pasta="$1"; base="$2"; fechado="$3"
mkdir -p "$pasta"
cd "$pasta"
export OPENSSL_CONF=/dev/null
serial=100

ca='basicConstraints=critical,CA:true\nkeyUsage=critical,keyCertSign,cRLSign\nsubjectKeyIdentifier=hash'
assinante='basicConstraints=CA:false\nkeyUsage=critical,digitalSignature,nonRepudiation\nextendedKeyUsage=clientAuth,emailProtection'

# nome assunto emissor(- para autoassinado) extensões; the signers share one key
emitir() {
  local nome="$1" assunto="$2" emissor="$3" ext="$4" chave="$1.key"
  case "$nome" in s-* | u-*) chave=assinante.key ;; esac
  if [ ! -f "$chave" ]; then
    if [ "$chave" = assinante.key ]; then  # documents are signed with RSA
      openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$chave" 2>/dev/null
    else
      openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$chave" 2>/dev/null
    fi
  fi
  printf '%b\n' "$ext" > "$nome.ext"
  printf '[req]\ndistinguished_name=dn\n[dn]\n' > req.cnf
  openssl req -new -key "$chave" -subj "$assunto" -config req.cnf -out "$nome.csr" 2>/dev/null
  serial=$((serial + 1))
  if [ "$emissor" = "-" ]; then
    openssl x509 -req -in "$nome.csr" -signkey "$chave" -set_serial "$serial" -days 3650 \
      -extfile "$nome.ext" -out "$nome.pem" 2>/dev/null
  else
    openssl x509 -req -in "$nome.csr" -CA "$emissor.pem" -CAkey "$emissor.key" -set_serial "$serial" \
      -days 365 -extfile "$nome.ext" -out "$nome.pem" 2>/dev/null
  fi
  openssl x509 -in "$nome.pem" -outform DER -out "$nome.der"
}

emitir raiz "/C=BR/O=ICP-Brasil/CN=AC RAIZ TESTE AIA" - "$ca"
emitir outra-raiz "/C=BR/O=Outra PKI/CN=RAIZ ALHEIA" - "$ca"
emitir inter "/C=BR/O=ICP-Brasil/CN=AC TESTE AIA RFB v5" raiz "$ca"
emitir inter2 "/C=BR/O=ICP-Brasil/CN=AC TESTE AIA MULTIPLA" raiz "$ca"
emitir inter-alheia "/C=BR/O=Outra PKI/CN=AC ALHEIA SSL" outra-raiz "$ca"
openssl crl2pkcs7 -nocrl -certfile inter.pem -outform DER -out inter.p7c
cp inter.der inter.crt
cp inter2.pem inter2.cer
cp inter-alheia.der inter-alheia.crt
cp outra-raiz.der outra-raiz.crt

loja="/C=BR/O=ICP-Brasil/OU=Certificado PJ A1/CN=LOJA TESTE LTDA:12345678000195"
aia() { printf '%s\\nauthorityInfoAccess=caIssuers;URI:%s' "$assinante" "$1"; }
emitir s-ok "$loja" inter "$(aia "$base/inter.p7c")"
openssl pkcs12 -export -inkey assinante.key -in s-ok.pem -passout pass:1234 -out s-ok.pfx
emitir s-mesmo-host "$loja" inter2 "$(aia "$base/mesmo-host/inter2.cer")"
emitir s-alheia "$loja" inter-alheia "$(aia "$base/inter-alheia.crt")"
emitir s-nao-icp "$loja" outra-raiz "$(aia "$base/outra-raiz.crt")"
emitir s-errada "$loja" inter "$(aia "$base/inter2.cer")"
emitir s-grande "$loja" inter "$(aia "$base/grande/inter.crt")"
emitir s-lento "$loja" inter "$(aia "$base/lento/inter.crt")"
emitir s-outro-host "$loja" inter "$(aia "$base/outro-host/inter.crt")"
emitir s-sem-servidor "$loja" inter "$(aia "http://127.0.0.1:$fechado/inter.crt")"

# Holder and usage, straight under the trusted root.
emitir u-ou '/C=BR/O=EMPRESA CN\=X:12345678000195/OU=CN\=LOJA:12345678000195/CN=OUTRA EMPRESA SA' raiz "$assinante"
emitir u-ou-outro '/C=BR/OU=CN\=LOJA:12345678000195/CN=OUTRA EMPRESA SA:11222333000181' raiz "$assinante"
emitir u-tls "$loja" raiz 'basicConstraints=CA:false\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth'
emitir u-ca "$loja" raiz 'basicConstraints=critical,CA:true\nkeyUsage=critical,digitalSignature,keyCertSign'
emitir u-sem-ds "$loja" raiz 'basicConstraints=CA:false\nkeyUsage=critical,keyEncipherment\nextendedKeyUsage=clientAuth'
emitir u-outro-nome "/C=BR/O=ICP-Brasil/CN=LOJA TESTE LTDA" raiz \
  "$assinante"'\nsubjectAltName=otherName:2.16.76.1.3.3;OCTETSTRING:12345678000195'
emitir u-outro-nome-vence "$loja" raiz \
  "$assinante"'\nsubjectAltName=otherName:2.16.76.1.3.3;OCTETSTRING:11222333000181'
emitir u-cpf "/C=BR/O=ICP-Brasil/CN=FULANO DE TAL:98765432100" raiz \
  "$assinante"'\nsubjectAltName=otherName:2.16.76.1.3.1;OCTETSTRING:0101198012345678909000000000000000000000000'
