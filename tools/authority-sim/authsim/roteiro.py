"""Scripted answers: per key (a service name such as "NFeStatusServico4", or the last segment
of any other path), a queue of items that the next requests consume one each. An empty queue
means the normal answer. The key "*" serves every request whose own queue is empty.

The script comes from a JSON control file, read again whenever its content changes, or from
a POST to /_sim/control with the same JSON (which replaces the whole script):

    {"NFeStatusServico4": [{"cStat": 108}, {"delay": 3}, {"http_status": 500}]}

Items every path understands (the server applies them):
    times        how many requests the item serves (default 1; -1 for ever)
    delay        seconds to wait before answering
    key_delay    {"<access key>": seconds}: a request that holds that key (a consultation of
                 it, a lote with it) waits that long instead; one much longer than the client's
                 time-out is a key the authority never answers. Requests without any of them
                 take "delay" (none when absent); "times": -1 keeps it for every request
    close        drop the connection without answering
    http_status  answer with this status (500 gets a soap:Fault body unless "body" is given)
    location     Location header (with a 3xx status)
    empty        answer 200 with an empty body
    body         answer with this exact body; body_size: that many bytes of "0123456789..."
    drip         send the body one byte every that many seconds (a server trickling its answer)
    content_type the answer's Content-Type
    escape, prefix, wrapper   the result document escaped, under another envelope prefix, or
                 inside another result element than nfeResultMsg
    cUF          the answer's (first) cUF says this state instead of the simulator's: an answer
                 from another state's authority; the request is handled as any other
    processar    true: the service handles the request first, as any other (a document is
                 judged and registered, the answer built; the item's keys for the handler,
                 cStat ..., still count), and only then the item's failure applies: "delay"
                 alone sends that answer late; "close" drops the connection instead;
                 "http_status", "empty", "body"/"body_size" are sent instead of it; "drip"
                 trickles it (or the scripted body, when there is one). The authority has
                 registered what the client never heard of: a late answer, a dropped
                 connection, a 500 after the fact. The request summary then has
                 "processada": true. Without it, those keys apply before any handler runs and
                 the authority registers nothing.
Anything else (cStat, xMotivo, tMed, ...) is read by the service's handler.
"""
import json
import threading


class Roteiro:
    def __init__(self, arquivo=None):
        self._arquivo = arquivo
        self._lido = None
        self._filas = {}
        self._trava = threading.Lock()

    def substituir(self, dados):
        """Replaces the whole script with a decoded JSON object."""
        filas = _validar(dados)
        with self._trava:
            self._filas = filas

    def proximo(self, chave):
        """The item for the next request of chave (consumed), or an empty dict."""
        with self._trava:
            self._recarregar()
            for k in (chave, "*"):
                fila = self._filas.get(k)
                if fila:
                    item = fila[0]
                    vezes = item.get("times", 1)
                    if vezes != -1:
                        vezes -= 1
                        if vezes <= 0:
                            fila.pop(0)
                        else:
                            item["times"] = vezes
                    return dict(item)
            return {}

    def _recarregar(self):
        if not self._arquivo:
            return
        try:
            with open(self._arquivo, "rb") as f:
                conteudo = f.read()
        except FileNotFoundError:
            conteudo = b""
        if conteudo == self._lido:
            return
        self._lido = conteudo
        if not conteudo.strip():
            self._filas = {}
            return
        self._filas = _validar(json.loads(conteudo.decode("utf-8")))


def _validar(dados):
    if not isinstance(dados, dict):
        raise ValueError("o roteiro deve ser um objeto JSON")
    filas = {}
    for chave, itens in dados.items():
        if isinstance(itens, dict):
            itens = [itens]
        if not isinstance(itens, list) or not all(isinstance(i, dict) for i in itens):
            raise ValueError("a fila de %r deve ser uma lista de objetos" % chave)
        filas[chave] = [dict(i) for i in itens]
    return filas
