"""What the authority knows of each access key: its situation, its authorization protocol and
the events registered for it. Kept in the shared state (services.Estado) as

    estado.dados["chaves"][chave] = {"cStat": 100, "nProt": "135...", "dhRecbto": "...",
                                     "eventos": [Id, ...]}
    estado.dados["eventos"][Id]   = {"chNFe", "tpEvento", "nSeqEvento", "cStat", "nProt",
                                     "dhRegEvento", "evento" (as signed), "retEvento"}

cStat 100 authorized, 101 cancelled (110, 301, 302 denied). Every function here expects the
caller to hold estado.trava.

Keys the authority should know without having authorized them here are seeded with the same
JSON, merged over what it holds: from the file given with --keys-file (read again whenever its
content changes) or by POST /_sim/chaves:

    {"35240511222333000181650010000001231123456788":
        {"nProt": "135240000000001", "dhRecbto": "2024-05-06T10:00:00-03:00"}}

A seeded key takes cStat 100 unless the entry gives another (101 cancelled, 110/301/302
denied: the consultation answers it so); dhRecbto is optional (without it, no cancellation of
that key is late). Seeding never records the key's number: see documentos.py.
"""
import json


MOTIVOS_DENEGACAO = {
    110: "Uso Denegado",
    301: "Uso Denegado: Irregularidade fiscal do emitente",
    302: "Uso Denegado: Irregularidade fiscal do destinatário",
    303: "Uso Denegado: Destinatário não habilitado a operar na UF",
}
DENEGADOS = tuple(MOTIVOS_DENEGACAO)


class ErroSemente(ValueError):
    """A seed that is not an object of keys to objects."""


def _tabela(estado, nome):
    return estado.dados.setdefault(nome, {})


def registro(estado, chave):
    """The key's record, or None when the authority does not know it."""
    return _tabela(estado, "chaves").get(chave)


def autorizar(estado, chave, nprot, dh_recbto=None, cstat=100):
    """Records an authorized (or denied, with cStat) key; returns its record."""
    r = _tabela(estado, "chaves").setdefault(chave, {"eventos": []})
    r.update({"cStat": cstat, "nProt": nprot, "dhRecbto": dh_recbto})
    return r


def evento(estado, id_evento):
    """A registered event by its Id, or None."""
    return _tabela(estado, "eventos").get(id_evento)


def registrar_evento(estado, id_evento, dados):
    """Records an event the authority took; linked to its key when the key is known."""
    _tabela(estado, "eventos")[id_evento] = dados
    r = registro(estado, dados["chNFe"])
    if r is not None:
        r.setdefault("eventos", []).append(id_evento)


def novo_protocolo(estado, cuf, ano):
    """The next 15-digit protocol number: 1, the state, the year's two digits, a counter."""
    n = estado.dados.get("protocolo", 0) + 1
    estado.dados["protocolo"] = n
    return "1%02d%02d%010d" % (cuf % 100, ano % 100, n)


def semear(estado, dados):
    """Merges a decoded seed (see above) into what the authority knows."""
    if not isinstance(dados, dict) or not all(isinstance(v, dict) for v in dados.values()):
        raise ErroSemente("a semente deve ser um objeto de chaves a objetos")
    from . import memoria  # memoria seeds through this module too
    for chave, valores in dados.items():
        nprot = str(valores.get("nProt", ""))
        cstat = int(valores.get("cStat", 100))
        autorizar(estado, chave, nprot, valores.get("dhRecbto"), cstat)
        # The consultation knows the key too (its protocol, when it has none yet): the
        # authorization's for a cancelled key, the denial itself for a denied one.
        if memoria.protocolo(estado, chave) is None and cstat in (100, 101, 150) + DENEGADOS:
            denegada = cstat in DENEGADOS
            memoria.guardar_protocolo(estado, chave, memoria.prot_nfe(
                chave, nprot, str(valores.get("digVal", "")),
                valores.get("dhRecbto") or "2024-01-01T00:00:00-03:00",
                cstat if denegada else 100,
                MOTIVOS_DENEGACAO[cstat] if denegada else memoria.MOTIVO_AUTORIZADO))


def recarregar(arquivo, estado):
    """Reads the seed file again when its content changed since the last read."""
    if not arquivo:
        return
    try:
        with open(arquivo, "rb") as f:
            conteudo = f.read()
    except FileNotFoundError:
        return
    if conteudo == estado.dados.get("_semente_lida"):
        return
    estado.dados["_semente_lida"] = conteudo
    if conteudo.strip():
        semear(estado, json.loads(conteudo.decode("utf-8")))
