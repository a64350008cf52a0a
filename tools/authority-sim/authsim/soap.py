"""SOAP 1.2 envelopes as the NF-e web services speak them.

The request's document is cut out of the envelope as raw text, never re-serialised: its bytes
must stay exactly as the client signed them. ElementTree reads the same text for field values.
Malformed input raises ErroSoap, which the server turns into a 500 with a soap:Fault.
"""
import base64
import gzip
import re
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

NS_SOAP12 = "http://www.w3.org/2003/05/soap-envelope"
NS_NFE = "http://www.portalfiscal.inf.br/nfe"
NS_WSDL = NS_NFE + "/wsdl/"


class ErroSoap(Exception):
    """A request that is not a SOAP 1.2 NF-e message; answered with a soap:Fault."""


def nome_local(tag):
    return tag.rsplit("}", 1)[-1]


def namespace(tag):
    return tag[1:].split("}", 1)[0] if tag.startswith("{") else ""


class Mensagem:
    """The parts of a request envelope: the service namespace of nfeDadosMsg (or
    nfeDadosMsgZip), the document as raw text and parsed, whether it came zipped, and the
    SOAP header's first element (nfeCabecMsg), parsed, or None."""

    def __init__(self, namespace_servico, documento_xml, documento, zipada, cabecalho=None):
        self.namespace_servico = namespace_servico
        self.documento_xml = documento_xml
        self.documento = documento
        self.zipada = zipada
        self.cabecalho = cabecalho

    @property
    def servico(self):
        """The service name: the last segment of the nfeDadosMsg namespace."""
        return self.namespace_servico.rstrip("/").rsplit("/", 1)[-1]


_INICIO_DADOS = re.compile(r"<(?:[A-Za-z_][\w.-]*:)?(nfeDadosMsg(?:Zip)?)\b[^>]*>")


def ler_envelope(corpo):
    """Parses a request body (bytes) into a Mensagem."""
    try:
        texto = corpo.decode("utf-8")
    except UnicodeDecodeError as e:
        raise ErroSoap("Corpo da requisição não está em UTF-8: %s" % e)
    try:
        raiz = ET.fromstring(corpo)
    except ET.ParseError as e:
        raise ErroSoap("XML mal formado: %s" % e)
    if raiz.tag != "{%s}Envelope" % NS_SOAP12:
        raise ErroSoap("O elemento raiz não é o soap12:Envelope")
    body = raiz.find("{%s}Body" % NS_SOAP12)
    if body is None or len(body) == 0:
        raise ErroSoap("Envelope sem soap12:Body")
    dados = body[0]
    # Operations that wrap the message in an element of their own (nfeDistDFeInteresse).
    if nome_local(dados.tag) not in ("nfeDadosMsg", "nfeDadosMsgZip") and len(dados) == 1:
        dados = dados[0]
    local = nome_local(dados.tag)
    if local not in ("nfeDadosMsg", "nfeDadosMsgZip"):
        raise ErroSoap("Elemento inesperado no Body: %s" % local)
    ns = namespace(dados.tag)
    if not ns.startswith(NS_WSDL):
        raise ErroSoap("Namespace do %s não é de um serviço NF-e: %s" % (local, ns))

    if local == "nfeDadosMsgZip":
        try:
            compactado = base64.b64decode((dados.text or "").strip())
            documento_xml = gzip.decompress(compactado).decode("utf-8")
        except (ValueError, OSError, UnicodeDecodeError) as e:
            raise ErroSoap("nfeDadosMsgZip inválido: %s" % e)
    else:
        inicio = _INICIO_DADOS.search(texto)
        fim = _fim_dados(texto)
        if inicio is None or fim < 0 or fim < inicio.end():
            raise ErroSoap("Não foi possível delimitar o conteúdo de nfeDadosMsg")
        documento_xml = texto[inicio.end():fim].strip()
    if not documento_xml:
        raise ErroSoap("nfeDadosMsg vazio")
    try:
        documento = ET.fromstring(documento_xml.encode("utf-8"))
    except ET.ParseError as e:
        raise ErroSoap("Documento em nfeDadosMsg mal formado: %s" % e)
    header = raiz.find("{%s}Header" % NS_SOAP12)
    cabecalho = header[0] if header is not None and len(header) else None
    return Mensagem(ns, documento_xml, documento, local == "nfeDadosMsgZip", cabecalho)


_FIM_DADOS = re.compile(r"</(?:[A-Za-z_][\w.-]*:)?nfeDadosMsg\s*>")


def _fim_dados(texto):
    ultimo = -1
    for m in _FIM_DADOS.finditer(texto):
        ultimo = m.start()
    return ultimo


def envelope_resposta(servico, conteudo, escapar=False, prefixo="soap", elemento="nfeResultMsg"):
    """The answer envelope around a result document. escapar sends the document as escaped
    text; prefixo and elemento let a test mimic authorities that answer differently."""
    corpo = escape(conteudo) if escapar else conteudo
    return (
        '<?xml version="1.0" encoding="utf-8"?>'
        '<{p}:Envelope xmlns:{p}="{soap}" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
        'xmlns:xsd="http://www.w3.org/2001/XMLSchema"><{p}:Body>'
        '<{e} xmlns="{wsdl}{s}">{c}</{e}></{p}:Body></{p}:Envelope>'
    ).format(p=prefixo, soap=NS_SOAP12, e=elemento, wsdl=NS_WSDL, s=servico, c=corpo)


def envelope_falha(motivo, codigo="soap:Receiver"):
    """A SOAP 1.2 fault, as a server answers a message it cannot process."""
    return (
        '<?xml version="1.0" encoding="utf-8"?>'
        '<soap:Envelope xmlns:soap="{soap}"><soap:Body><soap:Fault>'
        "<soap:Code><soap:Value>{c}</soap:Value></soap:Code>"
        '<soap:Reason><soap:Text xml:lang="pt-BR">{m}</soap:Text></soap:Reason>'
        "</soap:Fault></soap:Body></soap:Envelope>"
    ).format(soap=NS_SOAP12, c=codigo, m=escape(motivo))


def texto_filho(elemento, nome):
    """Text of the direct child named nome (any namespace), or None."""
    for filho in elemento:
        if nome_local(filho.tag) == nome:
            return (filho.text or "").strip()
    return None
