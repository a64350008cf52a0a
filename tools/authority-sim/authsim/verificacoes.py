"""Outside checks of received documents, made with the real tools so that they stay
independent of the client's own XML code: xmllint for schemas."""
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
