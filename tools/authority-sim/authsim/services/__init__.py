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
    def __init__(self, nome, raiz, funcao):
        self.nome = nome
        self.raiz = raiz
        self.funcao = funcao


def servico(nome, raiz):
    def registrar(funcao):
        SERVICOS[nome.lower()] = Servico(nome, raiz, funcao)
        return funcao
    return registrar


def procurar(nome):
    return SERVICOS.get(nome.lower())


class Configuracao:
    """The simulator's own identity: the UF it serves, its environment, its application
    version text, its schema folder (None: no schema checks), the authorities that signing
    certificates must chain to (None: not judged) and the file of seeded keys (chaves.py)."""

    def __init__(self, cuf=35, tp_amb=2, ver_aplic="SP_NFE_PL009_V4", schemas=None, ca=None,
                 chaves=None):
        self.cuf = cuf
        self.tp_amb = tp_amb
        self.ver_aplic = ver_aplic
        self.schemas = schemas
        self.ca = ca
        self.chaves = chaves


class Estado:
    """What the authority remembers between requests (keys, numbers, protocols); one lock
    guards it because requests arrive on several threads."""

    def __init__(self):
        self.trava = threading.Lock()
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


MODULOS = ["status", "eventos"]

for _m in MODULOS:
    importlib.import_module("." + _m, __name__)
