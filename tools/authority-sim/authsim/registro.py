"""Request log: every request that reaches the HTTP layer leaves two files in the log folder,
numbered in arrival order: NNNN.http (request line, headers and body as received) and
NNNN.json (path, method, service, SOAPAction, Content-Type, client certificate subject,
serial number and port, TLS version, the scripted item, the answer's status; "processada": true when a
scripted failure came after the service had handled the request, and "resultado", the answer
the service built, even when it was never sent). Failed TLS handshakes go to handshakes.log,
one line each.
"""
import json
import os
import threading


class Registro:
    def __init__(self, pasta):
        self._pasta = pasta
        self._trava = threading.Lock()
        self._numero = 0
        os.makedirs(pasta, exist_ok=True)

    def novo_numero(self):
        with self._trava:
            self._numero += 1
            return self._numero

    def gravar_requisicao(self, numero, linha, cabecalhos, corpo):
        bruto = bytearray(linha.encode("latin-1", "replace") + b"\r\n")
        for nome, valor in cabecalhos:
            bruto += ("%s: %s\r\n" % (nome, valor)).encode("latin-1", "replace")
        bruto += b"\r\n" + corpo
        self._gravar("%04d.http" % numero, bytes(bruto))

    def gravar_resumo(self, numero, resumo):
        texto = json.dumps(resumo, ensure_ascii=False, indent=1, sort_keys=True)
        self._gravar("%04d.json" % numero, texto.encode("utf-8"))

    def falha_de_handshake(self, cliente, erro):
        linha = "%s:%s %s\n" % (cliente[0], cliente[1], erro)
        with self._trava:
            with open(os.path.join(self._pasta, "handshakes.log"), "a", encoding="utf-8") as f:
                f.write(linha)

    def _gravar(self, nome, dados):
        # Written under another name first, so a reader never sees half a file.
        destino = os.path.join(self._pasta, nome)
        with open(destino + ".tmp", "wb") as f:
            f.write(dados)
        os.replace(destino + ".tmp", destino)
