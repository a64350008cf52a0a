"""The web services the simulator answers, one handler each, kept in one table.

A handler is registered under its service name, which is both the last segment of the
nfeDadosMsg namespace and the last segment of the service's path:

    @servico("NFeStatusServico4", raiz="consStatServ")
    def status(req, item):
        ...
        return "<retConsStatServ ...>...</retConsStatServ>"

It receives the request (Requisicao: the document as raw text and parsed, the client
certificate's subject, the simulator's settings and shared state) and the scripted item for
this request (a dict, empty for the normal answer), and returns the result document that goes
inside nfeResultMsg. The server has already checked that the document's root is the one the
service takes; schema checks are the handler's, through req.validar_schema().
Adding a service is adding a module to MODULOS with its handler.
"""
import importlib
import threading
from datetime import datetime, timedelta, timezone
from xml.sax.saxutils import escape

from .. import verificacoes
from ..soap import NS_NFE

SERVICOS = {}

# Status texts of the answers, shared by every service.
MOTIVOS = {
    107: "Serviço em Operação",
    108: "Serviço Paralisado Momentaneamente",
    109: "Serviço Paralisado sem Previsão",
    215: "Rejeição: Falha no schema XML",
    226: "Rejeição: Código da UF do Emitente diverge da UF autorizadora",
    239: "Rejeição: Cabeçalho - Versão do arquivo XML não suportada",
    252: "Rejeição: Ambiente informado diverge do Ambiente de recebimento",
}


class Servico:
    def __init__(self, nome, raiz, funcao, resultado="nfeResultMsg", schema_resposta=True):
        self.nome = nome
        self.raiz = raiz
        self.funcao = funcao
        self.resultado = resultado
        self.schema_resposta = schema_resposta


def servico(nome, raiz, resultado="nfeResultMsg", schema_resposta=True):
    """resultado: the element the answer document travels in; schema_resposta False for a
    service whose answer has no official schema (the server then does not check it)."""
    def registrar(funcao):
        SERVICOS[nome.lower()] = Servico(nome, raiz, funcao, resultado, schema_resposta)
        return funcao
    return registrar


def procurar(nome):
    return SERVICOS.get(nome.lower())


class Configuracao:
    """The simulator's own identity: the UF it serves, its environment, its application
    version text, its schema folder (None: no schema checks), the authorities of the
    client certificates (signatures are checked against them; None: not checked), the file
    that seeds what it remembers of documents (None: nothing; see memoria.py) and the file of
    seeded keys (None: nothing; see chaves.py), and the CSCs registered for the issuers
    ({id: code}; empty: QR codes are not checked)."""

    def __init__(self, cuf=35, tp_amb=2, ver_aplic="SP_NFE_PL009_V4", schemas=None,
                 ca_clientes=None, semente=None, chaves=None, cscs=None):
        self.cuf = cuf
        self.tp_amb = tp_amb
        self.ver_aplic = ver_aplic
        self.schemas = schemas
        self.ca_clientes = ca_clientes
        self.semente = semente
        self.chaves = chaves
        self.cscs = dict(cscs or {})


class Estado:
    """What the authority remembers between requests (keys, numbers, protocols); one lock
    guards it because requests arrive on several threads."""

    def __init__(self):
        self.trava = threading.RLock()
        self.dados = {}


class Requisicao:
    def __init__(self, mensagem, caminho, cliente_cn, config, estado):
        self.mensagem = mensagem
        self.documento = mensagem.documento
        self.documento_xml = mensagem.documento_xml
        self.caminho = caminho
        self.cliente_cn = cliente_cn
        self.config = config
        self.estado = estado

    def campo(self, nome):
        """Text of a direct child of the document's root (any namespace), or None."""
        for filho in self.documento:
            if filho.tag.rsplit("}", 1)[-1] == nome:
                return (filho.text or "").strip()
        return None

    def versao(self):
        return self.documento.get("versao", "")

    def validar_schema(self):
        """(ok, messages) against the official schema of the document's root and version;
        (True, "") when the simulator has no schema folder."""
        raiz = self.documento.tag.rsplit("}", 1)[-1]
        xsd = verificacoes.arquivo_schema(self.config.schemas, raiz, self.versao())
        if self.config.schemas and xsd is None:
            return False, "schema %s_v%s.xsd não encontrado" % (raiz, self.versao())
        if xsd is None:
            return True, ""
        return verificacoes.validar_schema(self.documento_xml, xsd)


def rejeicao_comum(req, versao, schema_valido=None, ambiente=True):
    """The status of the checks every request goes through first, in this order: the schema
    (215; schema_valido when the handler checked it itself), the layout version (239), the
    environment (252, unless ambiente is False); None when the request passes them."""
    if schema_valido is None:
        schema_valido = req.validar_schema()[0]
    if not schema_valido:
        return 215
    if req.versao() != versao:
        return 239
    if ambiente and ambiente_do_pedido(req) != str(req.config.tp_amb):
        return 252
    return None


def ambiente_do_pedido(req):
    """The request's tpAmb, or the simulator's when it has none."""
    return req.campo("tpAmb") or str(req.config.tp_amb)


def ambiente_da_resposta(req):
    """The tpAmb an answer carries: the request's when it is one, else the simulator's."""
    tp_amb = ambiente_do_pedido(req)
    return tp_amb if tp_amb in ("1", "2") else str(req.config.tp_amb)


def campos_de_situacao(req, cstat, item):
    """The fields that open the NF-e answers of situation (status, consultation...): tpAmb,
    verAplic, cStat, xMotivo, cUF and dhRecbto (now; a scripted "relogio" item moves it by
    that many seconds, as an authority whose clock and the till's disagree)."""
    cfg = req.config
    return "".join([
        "<tpAmb>%s</tpAmb>" % ambiente_da_resposta(req),
        "<verAplic>%s</verAplic>" % escape(cfg.ver_aplic),
        "<cStat>%d</cStat>" % cstat,
        "<xMotivo>%s</xMotivo>" % escape(motivo(cstat, item)),
        "<cUF>%d</cUF>" % cfg.cuf,
        "<dhRecbto>%s</dhRecbto>" % data_hora(
            agora_brasilia() + timedelta(seconds=int(item.get("relogio", 0)))),
    ])


def agora_brasilia():
    """The current time at UTC-03:00, as the authority stamps its answers."""
    return datetime.now(timezone(timedelta(hours=-3))).replace(microsecond=0)


def data_hora(dt):
    """2026-01-31T10:20:30-03:00"""
    return dt.isoformat()


def motivo(cstat, item):
    return item.get("xMotivo", MOTIVOS.get(cstat, "Rejeição: código %d" % cstat))


def xmlns_nfe():
    return 'xmlns="%s"' % NS_NFE


MODULOS = ["status", "autorizacao", "ret_autorizacao", "inutilizacao", "distribuicao", "csc",
           "cadastro", "consulta", "eventos"]

for _m in MODULOS:
    importlib.import_module("." + _m, __name__)
