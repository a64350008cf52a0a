"""Outside checks of received documents, made with the real tools so that they stay
independent of the client's own XML code: libxml2's schema validator (the one xmllint runs) for
schemas, xmlsec1 for signatures."""
import hashlib
import os
import subprocess
import tempfile
import threading
import xml.etree.ElementTree as ET

try:
    from lxml import etree as _lxml
except ImportError:  # without python3-lxml, xmllint is started for every document
    _lxml = None

# Each schema parsed once for the simulator's life: the NF-e schemas take longer to load than
# any document takes to check, and the simulator checks every request and answer it handles.
# A parsed schema validates one document at a time.
_schemas = {}
_trava_schemas = threading.Lock()


def arquivo_schema(pasta, raiz, versao):
    """The schema file of a document: <raiz>_v<versao>.xsd in the schema folder, or None."""
    if not pasta:
        return None
    caminho = os.path.join(pasta, "%s_v%s.xsd" % (raiz, versao))
    return caminho if os.path.isfile(caminho) else None


def _schema_carregado(xsd):
    with _trava_schemas:
        par = _schemas.get(xsd)
        if par is None:
            par = (_lxml.XMLSchema(_lxml.parse(xsd, _lxml.XMLParser(no_network=True))), threading.Lock())
            _schemas[xsd] = par
        return par


def validar_schema(documento_xml, xsd):
    """(True, "") when the document is valid against the schema file, else (False, the
    validator's messages)."""
    if _lxml is not None:
        schema, trava = _schema_carregado(xsd)
        try:
            documento = _lxml.fromstring(documento_xml.encode("utf-8"),
                                         _lxml.XMLParser(no_network=True, resolve_entities=False))
        except _lxml.XMLSyntaxError as e:
            return False, "documento mal formado: %s" % e
        with trava:
            if schema.validate(documento):
                return True, ""
            return False, "\n".join("%d: %s" % (e.line, e.message) for e in schema.error_log)
    with tempfile.NamedTemporaryFile("wb", suffix=".xml", delete=False) as f:
        f.write(documento_xml.encode("utf-8"))
        nome = f.name
    try:
        r = subprocess.run(["xmllint", "--noout", "--nonet", "--schema", xsd, nome],
                           capture_output=True, text=True, timeout=60)
        return r.returncode == 0, r.stderr.strip()
    finally:
        os.unlink(nome)


def conferir_resposta(pasta, documento_xml):
    """"" when the answer document is valid against the schema of its root and version in the
    schema folder (or there is no folder); else the reason."""
    if not pasta:
        return ""
    try:
        raiz = ET.fromstring(documento_xml.encode("utf-8"))
    except ET.ParseError as e:
        return "resposta mal formada: %s" % e
    nome = raiz.tag.rsplit("}", 1)[-1]
    xsd = arquivo_schema(pasta, nome, raiz.get("versao", ""))
    if xsd is None:
        return "schema %s_v%s.xsd não encontrado" % (nome, raiz.get("versao", ""))
    ok, mensagens = validar_schema(documento_xml, xsd)
    return "" if ok else mensagens


def verificar_assinatura(documento_xml, elemento_id, ca=None):
    """(True, "") when the enveloped signature of a standalone document verifies with xmlsec1,
    its reference found through the Id attribute of elemento_id ("namespace:local name") and
    its certificate chained to the authorities in ca (PEM; without one, the certificate is not
    judged); else (False, what xmlsec1 printed). A document sent again (a re-sent sale, an
    event asked twice) is judged once: xmlsec1's verdict on the same bytes does not change."""
    try:
        estado_ca = os.stat(ca)[6:9] if ca else None  # a CA file rewritten is another judge
    except OSError:
        estado_ca = None
    chave = (hashlib.sha256(documento_xml.encode("utf-8")).digest(), elemento_id, ca, estado_ca)
    with _trava_veredictos:
        if chave in _veredictos:
            return _veredictos[chave]
    veredicto = _verificar_assinatura(documento_xml, elemento_id, ca)
    with _trava_veredictos:
        _veredictos[chave] = veredicto
    return veredicto


_veredictos = {}
_trava_veredictos = threading.Lock()


def _verificar_assinatura(documento_xml, elemento_id, ca):
    with tempfile.NamedTemporaryFile("wb", suffix=".xml", delete=False) as f:
        f.write(documento_xml.encode("utf-8"))
        nome = f.name
    comando = ["xmlsec1", "--verify", "--id-attr:Id", elemento_id]
    comando += ["--trusted-pem", ca] if ca else ["--insecure"]
    try:
        r = subprocess.run(comando + [nome], capture_output=True, text=True, timeout=60)
        return r.returncode == 0, (r.stderr + r.stdout).strip()
    finally:
        os.unlink(nome)
