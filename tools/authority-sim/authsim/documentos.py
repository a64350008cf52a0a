"""What the authority keeps of the documents it judged, for the lote services (authorization
and receipt): duplicity by key and by number, and the lotes waiting for their receipt query.
The protocol of each authorized or denied document also goes to memoria.py, which the
consultation reads. Kept in the shared state (services.Estado), under the lock
estado.trava, which every function here expects its caller to hold:

    estado.dados["chaves"][chave] = {
        "cStat": 100,                 # 100 authorized, 110/301/302 denied (kept: the number is used)
        "nProt": "135240000000001",   # 15 digits
        "dhRecbto": "2024-05-06T10:20:30-03:00",
        "digVal": "...",              # the DigestValue of the NFe as received
        "protNFe": "<protNFe versao=\"4.00\">...</protNFe>",  # as it gave it, no xmlns of its own
        "nfe": "<NFe xmlns=...>...</NFe>",                     # the NFe as received, signed
        "eventos": [],                # Ids of events registered for the key
    }
    estado.dados["numeros"][(cnpj, modelo, serie, nNF)] = chave   # duplicity by number (539)
    estado.dados["lotes"][nRec] = {"cStat": 104, "protNFe": [texts], "dhRecbto": ...}
    estado.dados["inutilizadas"] = [(cnpj, modelo, serie, ano, inicial, final), ...]  # voided ranges
    estado.dados["protocolo"], estado.dados["recibo"]: the counters of the numbers given out

A rejected document (204, 297, 539 ...) leaves nothing here: it may be sent again. The key
records are chaves.py's, the one registry of keys the event services judge against too. Only
the authorization records numbers: keys seeded as known (chaves.semear, --seed-file) never
make a number a duplicate, so a test can hold two authorized keys for one number (a document
and its contingency copy).
"""
# One registry of keys, one protocol counter, one list of denials.
from .chaves import DENEGADOS, novo_protocolo, registro  # noqa: F401


def _tabela(estado, nome):
    return estado.dados.setdefault(nome, {})


def chave_do_numero(estado, numero):
    """The key already used by a number (cnpj, modelo, serie, nNF), or None."""
    return _tabela(estado, "numeros").get(numero)


def guardar(estado, chave, numero, cstat, nprot, dh_recbto, dig_val, prot_nfe, nfe):
    """Keeps an authorized or denied document; a rejection (any other cStat) is not kept."""
    if cstat not in (100, 150) and cstat not in DENEGADOS:
        return None
    r = _tabela(estado, "chaves").setdefault(chave, {"eventos": []})
    r.update({"cStat": cstat, "nProt": nprot, "dhRecbto": dh_recbto, "digVal": dig_val,
              "protNFe": prot_nfe, "nfe": nfe})
    _tabela(estado, "numeros")[numero] = chave
    return r


def numero_usado(estado, cnpj, modelo, serie, inicial, final):
    """The key of a document authorized or denied with a number of the range, or None."""
    for (c, m, s, n), chave in _tabela(estado, "numeros").items():
        if (c, _inteiro(m), _inteiro(s)) == (cnpj, _inteiro(modelo), _inteiro(serie)) and \
                inicial <= _inteiro(n) <= final:
            return chave
    return None


def inutilizado(estado, numero):
    """Whether the number (cnpj, modelo, serie, nNF) lies in a voided range."""
    cnpj, modelo, serie, nnf = numero
    for f in estado.dados.get("inutilizadas", []):
        if (f[0], _inteiro(f[1]), _inteiro(f[2])) == (cnpj, _inteiro(modelo), _inteiro(serie)) and \
                f[4] <= _inteiro(nnf) <= f[5]:
            return True
    return False


def _inteiro(texto):
    try:
        return int(texto)
    except (TypeError, ValueError):
        return -1


def novo_recibo(estado, cuf):
    """The next 15-digit receipt number: the state, 5, a counter."""
    n = estado.dados.get("recibo", 0) + 1
    estado.dados["recibo"] = n
    return "%02d5%012d" % (cuf % 100, n)


def guardar_lote(estado, nrec, dados):
    _tabela(estado, "lotes")[nrec] = dados


def lote(estado, nrec):
    """What a lote received for later processing gave, or None for an unknown receipt."""
    return _tabela(estado, "lotes").get(nrec)
