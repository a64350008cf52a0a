#!/usr/bin/env bash
# Makes, in the folder $1, the PKI of the tests of the fetch of missing authorities: a root
# trusted by the test's settings ("raiz"), another that nothing trusts ("outra-raiz"), their
# intermediates (each in DER, PEM and PKCS#7 for the repository to serve), and signers whose AIA
# names addresses under $2 (the local repository's base address) or $3 (a closed port). Also
# the signers judged for their holder and usage, issued by the trusted root itself; a chain of
# four levels served late; made-up authorities. Everything is valid from now for a year; the
# authorities' keys are P-256, the signers' one RSA key.
set -euo pipefail
pasta="$1"; base="$2"; fechado="$3"
mkdir -p "$pasta"
cd "$pasta"
export OPENSSL_CONF=/dev/null
serial=100

ca='basicConstraints=critical,CA:true\nkeyUsage=critical,keyCertSign,cRLSign\nsubjectKeyIdentifier=hash'
assinante='basicConstraints=CA:false\nkeyUsage=critical,digitalSignature,nonRepudiation\nextendedKeyUsage=clientAuth,emailProtection'

# serial nome assunto emissor(- para autoassinado) extensões; the signers share one key. One
# openssl run a signer (straight to DER); authorities, and the signers made into PFX files,
# also in PEM.
emitir() {
  local serial="$1" nome="$2" assunto="$3" emissor="$4" ext="$5" chave="$2.key" pem=1
  case "$nome" in s-ok | s-lento) chave=assinante.key ;; s-* | u-* | f-*) chave=assinante.key pem= ;; esac
  [ -f "$chave" ] || openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$chave" 2>/dev/null
  printf '[req]\ndistinguished_name=dn\nx509_extensions=ext\n[dn]\n[ext]\n%b\n' "$ext" > "$nome.cnf"
  local assinar=(-days 3650)
  [ "$emissor" = "-" ] || assinar=(-CA "$emissor.pem" -CAkey "$emissor.key" -days 365)
  if [ -n "$pem" ]; then
    openssl req -x509 -new -key "$chave" -subj "$assunto" -config "$nome.cnf" -set_serial "$serial" \
      "${assinar[@]}" -out "$nome.pem" 2>/dev/null
    openssl x509 -in "$nome.pem" -outform DER -out "$nome.der"
  else
    openssl req -x509 -new -key "$chave" -subj "$assunto" -config "$nome.cnf" -set_serial "$serial" \
      "${assinar[@]}" -outform DER -out "$nome.der" 2>/dev/null
  fi
}

# The certificates of one step are made side by side (each with a serial of its own); a step
# begins when the authorities it needs exist.
pids=()
lancar() {
  serial=$((serial + 1))
  emitir "$serial" "$@" &
  pids+=($!)
}
esperar() {
  local p
  for p in "${pids[@]}"; do wait "$p"; done
  pids=()
}

# documents are signed with RSA
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out assinante.key 2>/dev/null
lancar raiz "/C=BR/O=ICP-Brasil/CN=AC RAIZ TESTE AIA" - "$ca"
lancar outra-raiz "/C=BR/O=Outra PKI/CN=RAIZ ALHEIA" - "$ca"
lancar qualquer "/C=BR/O=AC QUALQUER/CN=AC QUALQUER" - "$ca"
lancar falsa "/C=BR/O=ICP-Brasil/CN=AC FALSA" - "$ca"
esperar
lancar inter "/C=BR/O=ICP-Brasil/CN=AC TESTE AIA RFB v5" raiz "$ca"
lancar inter2 "/C=BR/O=ICP-Brasil/CN=AC TESTE AIA MULTIPLA" raiz "$ca"
# Named as an ICP-Brasil authority, but under a root nothing trusts.
lancar inter-alheia "/C=BR/O=ICP-Brasil/CN=AC ALHEIA SSL" outra-raiz "$ca"
# Four levels under the trusted root, each served late (0.7 s a level).
lancar n1 "/C=BR/O=ICP-Brasil/CN=AC NIVEL 1" raiz "$ca"
esperar
lancar n2 "/C=BR/O=ICP-Brasil/CN=AC NIVEL 2" n1 "$ca"'\nauthorityInfoAccess=caIssuers;URI:'"$base/tarde/n1.crt"
esperar
lancar n3 "/C=BR/O=ICP-Brasil/CN=AC NIVEL 3" n2 "$ca"'\nauthorityInfoAccess=caIssuers;URI:'"$base/tarde/n2.crt"
esperar
openssl crl2pkcs7 -nocrl -certfile inter.pem -outform DER -out inter.p7c
cp inter.der inter.crt
cp inter2.pem inter2.cer
cp inter-alheia.der inter-alheia.crt
cp outra-raiz.der outra-raiz.crt

loja="/C=BR/O=ICP-Brasil/OU=Certificado PJ A1/CN=LOJA TESTE LTDA:12345678000195"
aia() { printf '%s\\nauthorityInfoAccess=caIssuers;URI:%s' "$assinante" "$1"; }
lancar s-ok "$loja" inter "$(aia "$base/inter.p7c")"
lancar s-mesmo-host "$loja" inter2 "$(aia "$base/mesmo-host/inter2.cer")"
lancar s-alheia "$loja" inter-alheia "$(aia "$base/inter-alheia.crt")"
lancar s-nao-icp "$loja" outra-raiz "$(aia "$base/outra-raiz.crt")"
lancar s-errada "$loja" inter "$(aia "$base/inter2.cer")"
lancar s-grande "$loja" inter "$(aia "$base/grande/inter.crt")"
lancar s-lento "$loja" inter "$(aia "$base/lento/inter.crt")"
lancar s-outro-host "$loja" inter "$(aia "$base/outro-host/inter.crt")"
lancar s-sujo "$loja" inter "$(aia "$base/sujo/inter.crt")"
lancar s-sem-servidor "$loja" inter "$(aia "http://127.0.0.1:$fechado/inter.crt")"
lancar s-portal "$loja" inter "$(aia "$base/portal/inter.crt")"
# A host name only the verdict program's own resolver knows: it answers after 12 s or 25 s.
lancar s-dns-12 "$loja" inter "$(aia "http://dns-12s.teste:${base##*:}/inter.p7c")"
lancar s-dns-25 "$loja" inter "$(aia "http://dns-25s.teste:${base##*:}/inter.p7c")"
# 100 silent addresses.
cem="$assinante"'\nauthorityInfoAccess='
for i in $(seq 1 100); do cem="${cem}caIssuers;URI:$base/lento/inter-$i.crt,"; done
lancar s-cem "$loja" inter "${cem%,}"
cp n1.der n1.crt; cp n2.der n2.crt; cp n3.der n3.crt
lancar s-niveis "$loja" n3 "$(aia "$base/tarde/n3.crt")"

# Made-up authorities: one of another name, whose address is the repository's own; one that
# calls itself ICP-Brasil and names addresses no repository can have.
lancar f-qualquer "$loja" qualquer "$(aia "$base/inter.p7c")"
lancar f-usuario "$loja" falsa "$(aia "http://user:pass@${base#http://}/cgi-bin/reboot.cgi")"
lancar f-consulta "$loja" falsa "$(aia "$base/inter.p7c?acao=reiniciar")"
lancar f-loopback "$loja" falsa "$(aia "$base/inter.p7c")"
lancar f-privado "$loja" falsa "$(aia "http://192.168.0.1/ac.crt")"
lancar f-mapeado "$loja" falsa "$(aia "http://[::ffff:127.0.0.1]:${base##*:}/inter.p7c")"

# Holder and usage, straight under the trusted root.
lancar u-ou '/C=BR/O=EMPRESA CN\=X:12345678000195/OU=CN\=LOJA:12345678000195/CN=OUTRA EMPRESA SA' raiz "$assinante"
lancar u-ou-outro '/C=BR/OU=CN\=LOJA:12345678000195/CN=OUTRA EMPRESA SA:11222333000181' raiz "$assinante"
lancar u-tls "$loja" raiz 'basicConstraints=CA:false\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth'
lancar u-ca "$loja" raiz 'basicConstraints=critical,CA:true\nkeyUsage=critical,digitalSignature,keyCertSign'
lancar u-sem-ds "$loja" raiz 'basicConstraints=CA:false\nkeyUsage=critical,keyEncipherment\nextendedKeyUsage=clientAuth'
lancar u-outro-nome "/C=BR/O=ICP-Brasil/CN=LOJA TESTE LTDA" raiz \
  "$assinante"'\nsubjectAltName=otherName:2.16.76.1.3.3;OCTETSTRING:12345678000195'
lancar u-outro-nome-vence "$loja" raiz \
  "$assinante"'\nsubjectAltName=otherName:2.16.76.1.3.3;OCTETSTRING:11222333000181'
lancar u-ca-sem-keycertsign "$loja" raiz 'basicConstraints=critical,CA:true\nkeyUsage=critical,digitalSignature'
lancar u-cnpj-invalido "/C=BR/O=ICP-Brasil/CN=LOJA TESTE LTDA" raiz \
  "$assinante"'\nsubjectAltName=otherName:2.16.76.1.3.3;OCTETSTRING:12345678000199'
lancar u-dois-cnpj "/C=BR/O=ICP-Brasil/CN=LOJA TESTE LTDA" raiz "$assinante"'\nsubjectAltName=otherName:2.16.76.1.3.3;OCTETSTRING:12345678000195,otherName:2.16.76.1.3.3;OCTETSTRING:11222333000181'
lancar u-cpf "/C=BR/O=ICP-Brasil/CN=FULANO DE TAL:98765432100" raiz \
  "$assinante"'\nsubjectAltName=otherName:2.16.76.1.3.1;OCTETSTRING:0101198012345678909000000000000000000000000'
esperar
openssl pkcs12 -export -inkey assinante.key -in s-ok.pem -passout pass:1234 -out s-ok.pfx
openssl pkcs12 -export -inkey assinante.key -in s-lento.pem -passout pass:1234 -out s-lento.pfx
