"""The HTTPS server: TLS per connection (so a client that stalls in its handshake holds only
its own thread), the request log, the scripted answers, and dispatch to the service table on
the path together with the nfeDadosMsg namespace (never on SOAPAction).

Answers: 200 with the result envelope; 500 with a soap:Fault for a message that is not a
SOAP 1.2 NF-e request or that a handler could not process; 405 for a service asked with
another method than POST; 415 for another content type than application/soap+xml; 404 for
a path that is no service and has no scripted answer.
"""
import http.server
import json
import re
import socketserver
import ssl
import sys
import threading
import traceback
from urllib.parse import urlsplit

from . import chaves, services, soap, verificacoes

CORPO_MAXIMO = 32 * 1024 * 1024
TIPO_SOAP = "application/soap+xml; charset=utf-8"
TIPO_TEXTO = "text/plain; charset=utf-8"
_EXTENSAO = re.compile(r"\.(asmx|svc)$", re.IGNORECASE)
_CUF = re.compile(r"<cUF>\d*</cUF>")



def _atraso(item, corpo):
    """The seconds the answer waits: "key_delay" names access keys (or any text of the request)
    with their own delay, the first one the request holds wins; "delay" serves the others."""
    for texto, segundos in (item.get("key_delay") or {}).items():
        if texto.encode("utf-8") in corpo:
            return float(segundos)
    return float(item.get("delay") or 0)

class Servidor(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    # The standard library's backlog of 5 drops connections a till opens side by side while
    # this process waits for the processor: the client then retries only after a second or
    # three, and a connect time-out of a few seconds reads as an authority out of reach.
    request_queue_size = 128

    def __init__(self, endereco, contexto_tls, roteiro, registro, config, detalhar=False):
        super().__init__(endereco, Atendente)
        self.contexto_tls = contexto_tls
        self.roteiro = roteiro
        self.registro = registro
        self.config = config
        self.estado = services.Estado()
        self.parar = threading.Event()
        self.detalhar = detalhar

    def finish_request(self, request, client_address):
        request.settimeout(30)
        try:
            tls = self.contexto_tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as e:
            self.registro.falha_de_handshake(client_address, e)
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        if self.detalhar:
            super().handle_error(request, client_address)


def _assunto_cn(cert):
    if not cert:
        return ""
    for rdn in cert.get("subject", ()):
        for nome, valor in rdn:
            if nome == "commonName":
                return valor
    return ""


class Atendente(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "AuthoritySim/1.0"
    sys_version = ""
    timeout = 60

    def do_POST(self):
        self._atender()

    do_GET = do_PUT = do_DELETE = do_HEAD = do_PATCH = do_OPTIONS = do_POST

    def log_message(self, formato, *args):
        if self.server.detalhar:
            sys.stderr.write("%s - %s\n" % (self.address_string(), formato % args))

    # ---- one request ----

    def _atender(self):
        srv = self.server
        numero = srv.registro.novo_numero()
        resumo = {
            "metodo": self.command,
            "caminho": self.path,
            "soap_action": self.headers.get("SOAPAction"),
            "content_type": self.headers.get("Content-Type"),
            "cliente_cn": _assunto_cn(self.connection.getpeercert()),
            "cliente_serie": (self.connection.getpeercert() or {}).get("serialNumber", ""),
            "cliente_porta": self.client_address[1],
            "tls": self.connection.version(),
        }
        try:
            corpo = self._ler_corpo()
        except ValueError as e:
            srv.registro.gravar_requisicao(numero, self.requestline, self.headers.items(), b"")
            self._responder(numero, resumo, 400, str(e).encode("utf-8"), TIPO_TEXTO, fechar=True)
            return
        srv.registro.gravar_requisicao(numero, self.requestline, self.headers.items(), corpo)

        caminho = urlsplit(self.path).path
        if caminho.startswith("/_sim/"):
            self._controle(numero, resumo, caminho, corpo)
            return

        nome = _EXTENSAO.sub("", caminho.rstrip("/").rsplit("/", 1)[-1])
        servico = services.procurar(nome)
        chave = servico.nome if servico else nome
        resumo["servico"] = chave
        try:
            item = srv.roteiro.proximo(chave)
        except ValueError as e:  # a control file that is no valid script
            self._falha(numero, resumo, 500, "Roteiro inválido: %s" % e)
            return
        resumo["roteiro"] = item

        # "processar": the authority takes the request as it would any other (the document is
        # judged and registered) and only the answer goes wrong: late, dropped or replaced.
        resposta = None
        if item.get("processar") and servico is not None:
            resumo["processada"] = True
            resposta = self._soap(resumo, servico, item, corpo, caminho)

        # A server that is stopping answers no delayed request: it drops the connection.
        atraso = _atraso(item, corpo)
        parando = bool(atraso) and srv.parar.wait(atraso)
        if item.get("close") or parando:
            self.close_connection = True
            resumo["status"] = None
            srv.registro.gravar_resumo(numero, resumo)
            return
        substituta = ("http_status" in item or "body" in item or "body_size" in item
                      or item.get("empty"))
        # A processed request trickles its own answer; any other, the scripted body.
        if substituta or ("drip" in item and resposta is None):
            self._responder_roteiro(numero, resumo, item)
            return
        if resposta is None and servico is None:
            texto = "Caminho desconhecido: %s" % caminho
            self._responder(numero, resumo, 404, texto.encode("utf-8"), TIPO_TEXTO)
            return
        if resposta is None:
            resposta = self._soap(resumo, servico, item, corpo, caminho)
        status, conteudo, tipo, extras = resposta
        self._responder(numero, resumo, status, conteudo, tipo, extras=extras,
                        gotejar=float(item.get("drip", 0)))

    def _soap(self, resumo, servico, item, corpo, caminho):
        """The answer to a service request as (status, body, Content-Type, extra headers),
        not yet sent: whatever the handler registers is registered before anything goes out."""
        srv = self.server
        if self.command != "POST":
            return self._resposta_falha(resumo, 405,
                                        "Método %s não aceito; use POST" % self.command,
                                        extras={"Allow": "POST"})
        tipo = (self.headers.get("Content-Type") or "").split(";", 1)[0].strip().lower()
        if tipo != "application/soap+xml":
            return self._resposta_falha(resumo, 415, "Content-Type não suportado: %s" % tipo,
                                        "soap:Sender")
        try:
            msg = soap.ler_envelope(corpo)
            if msg.servico.lower() != servico.nome.lower():
                raise soap.ErroSoap("O serviço de nfeDadosMsg (%s) não corresponde ao "
                                    "endereço (%s)" % (msg.servico, servico.nome))
            raiz = soap.nome_local(msg.documento.tag)
            if raiz != servico.raiz or soap.namespace(msg.documento.tag) != soap.NS_NFE:
                raise soap.ErroSoap("Documento %s inesperado em %s" % (raiz, servico.nome))
        except soap.ErroSoap as e:
            return self._resposta_falha(resumo, 500, str(e), "soap:Sender")
        requisicao = services.Requisicao(msg, caminho, resumo["cliente_cn"], srv.config, srv.estado)
        try:
            with srv.estado.trava:
                chaves.recarregar(srv.config.chaves, srv.estado)
            resultado = servico.funcao(requisicao, item)
            if "cUF" in item:
                # Another state's answer: the document's first cUF says so; what the authority
                # registered stays its own.
                resultado = _CUF.sub("<cUF>%d</cUF>" % int(item["cUF"]), resultado, count=1)
        except Exception as e:  # a fault in a handler still answers, and is logged
            traceback.print_exc()
            return self._resposta_falha(resumo, 500, "Erro interno do simulador: %s" % e)
        # With a schema folder the simulator holds its own answers to the official schema too:
        # an answer a real authority could not give fails loudly instead of passing a test.
        erro = (verificacoes.conferir_resposta(srv.config.schemas, resultado)
                if servico.schema_resposta else "")
        if erro:
            sys.stderr.write("authority-sim: resposta fora do schema: %s\n" % erro)
            return self._resposta_falha(resumo, 500,
                                        "Resposta do simulador fora do schema: %s" % erro)
        envelope = soap.envelope_resposta(
            servico.nome, resultado, escapar=bool(item.get("escape")),
            prefixo=item.get("prefix", "soap"), elemento=item.get("wrapper", servico.resultado))
        resumo["resultado"] = resultado
        return 200, envelope.encode("utf-8"), item.get("content_type", TIPO_SOAP), {}

    def _responder_roteiro(self, numero, resumo, item):
        status = int(item.get("http_status", 200))
        if "body" in item:
            corpo = item["body"].encode("utf-8")
        elif "body_size" in item:
            n = int(item["body_size"])
            corpo = (b"0123456789" * (n // 10 + 1))[:n]
        elif item.get("empty") or 300 <= status < 400:
            corpo = b""
        elif status >= 400:
            motivo = item.get("xMotivo", "Falha simulada (%d)" % status)
            corpo = soap.envelope_falha(motivo).encode("utf-8")
        else:
            corpo = b""
        extras = {}
        if "location" in item:
            extras["Location"] = item["location"]
        self._responder(numero, resumo, status, corpo, item.get("content_type", TIPO_SOAP),
                        extras=extras, gotejar=float(item.get("drip", 0)))

    def _controle(self, numero, resumo, caminho, corpo):
        srv = self.server
        if caminho == "/_sim/control" and self.command == "POST":
            try:
                srv.roteiro.substituir(json.loads(corpo.decode("utf-8") or "{}"))
            except (ValueError, UnicodeDecodeError) as e:
                self._responder(numero, resumo, 400, str(e).encode("utf-8"), TIPO_TEXTO)
                return
            self._responder(numero, resumo, 200, b"ok", TIPO_TEXTO)
        elif caminho == "/_sim/chaves" and self.command == "POST":
            try:
                with srv.estado.trava:
                    chaves.semear(srv.estado, json.loads(corpo.decode("utf-8") or "{}"))
            except (ValueError, UnicodeDecodeError) as e:
                self._responder(numero, resumo, 400, str(e).encode("utf-8"), TIPO_TEXTO)
                return
            self._responder(numero, resumo, 200, b"ok", TIPO_TEXTO)
        elif caminho == "/_sim/health":
            self._responder(numero, resumo, 200, b"ok", TIPO_TEXTO)
        else:
            self._responder(numero, resumo, 404, b"", TIPO_TEXTO)

    # ---- wire ----

    def _ler_corpo(self):
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            partes = bytearray()
            while True:
                linha = self.rfile.readline(1024)
                tamanho = int(linha.split(b";", 1)[0].strip() or b"0", 16)
                if tamanho == 0:
                    while self.rfile.readline(1024).strip():
                        pass
                    return bytes(partes)
                if len(partes) + tamanho > CORPO_MAXIMO:
                    raise ValueError("Corpo maior que o limite")
                partes += self.rfile.read(tamanho)
                self.rfile.readline(8)
        n = int(self.headers.get("Content-Length") or 0)
        if n < 0 or n > CORPO_MAXIMO:
            raise ValueError("Content-Length inválido")
        return self.rfile.read(n) if n else b""

    def _resposta_falha(self, resumo, status, motivo, codigo="soap:Receiver", extras=None):
        resumo["falha"] = motivo
        return (status, soap.envelope_falha(motivo, codigo).encode("utf-8"), TIPO_SOAP,
                extras or {})

    def _falha(self, numero, resumo, status, motivo, codigo="soap:Receiver", extras=None):
        status, corpo, tipo, extras = self._resposta_falha(resumo, status, motivo, codigo, extras)
        self._responder(numero, resumo, status, corpo, tipo, extras=extras)

    def _responder(self, numero, resumo, status, corpo, tipo, extras=None, fechar=False,
                   gotejar=0.0):
        resumo["status"] = status
        self.server.registro.gravar_resumo(numero, resumo)
        try:
            self.send_response(status)
            self.send_header("Content-Type", tipo)
            for nome, valor in (extras or {}).items():
                self.send_header(nome, valor)
            self.send_header("Content-Length", str(len(corpo)))
            if fechar:
                self.send_header("Connection", "close")
                self.close_connection = True
            self.end_headers()
            if self.command != "HEAD" and gotejar > 0:
                # One byte at a time, gotejar seconds apart, until the body ends, the client
                # goes or the server stops.
                self.wfile.flush()
                for i in range(len(corpo)):
                    if self.server.parar.wait(gotejar):
                        self.close_connection = True
                        return
                    self.wfile.write(corpo[i:i + 1])
                    self.wfile.flush()
            elif self.command != "HEAD":
                self.wfile.write(corpo)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            # The client gave up (a time-out on its side): nothing left to answer.
            self.close_connection = True
