"""Outside checks of received documents, made with the real tools so that they stay
independent of the client's own XML code: xmllint for schemas, xmlsec1 for signatures."""
import os
import subprocess
import tempfile
import xml.etree.ElementTree as ET


def arquivo_schema(pasta, raiz, versao):
    """The schema file of a document: <raiz>_v<versao>.xsd in the schema folder, or None."""
    if not pasta:
        return None
    caminho = os.path.join(pasta, "%s_v%s.xsd" % (raiz, versao))
    return caminho if os.path.isfile(caminho) else None


def validar_schema(documento_xml, xsd):
    """(True, "") when the document is valid against the schema file, else (False, the tool's
    messages)."""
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
    judged); else (False, what xmlsec1 printed)."""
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
