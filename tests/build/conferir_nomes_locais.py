#!/usr/bin/env python3
"""No two files of one folder define the same file-local name.

The files of a library folder, and of a test folder, are compiled a few to a unit (CMake's unity
build, cmake/Zelt.cmake). Two files that define the same name in an anonymous namespace, or
`static`, then share one unit: the same signature fails to compile, but an overload with other
parameters compiles, and a call meant for one file's helper can quietly take the other's. A
`using namespace` at file scope reaches every later file of the unit. This check reads every
.cpp of the folders given (those a unity build compiles) and names each file-local function,
type or variable defined in more than one file of a folder, and each `using namespace` outside a
function or class. Files compiled alone (A_PARTE) are left out with --apartados.

    conferir_nomes_locais.py --raiz . --pastas fiscal/services tests/apps/nfce ...
    conferir_nomes_locais.py --autoteste
"""
import argparse
import collections
import os
import re
import sys
import tempfile

_TOKEN = re.compile(r"""
    (?P<raw>R"(?P<delim>[^(\s]*)\((?:.|\n)*?\)(?P=delim)")
  | (?P<str>"(?:\\.|[^"\\\n])*")
  | (?P<chr>'(?:\\.|[^'\\\n])*')
  | (?P<com>//[^\n]*|/\*(?:.|\n)*?\*/)
  | (?P<pp>^[ \t]*\#(?:[^\n\\]|\\.|\\\n)*)
  | (?P<id>[A-Za-z_]\w*)
  | (?P<num>\d[\w.']*)
  | (?P<op>::|->|[{}()\[\];=<>,~&*:])
  | (?P<outro>\S)
""", re.VERBOSE | re.MULTILINE)


def _tokens(texto):
    for m in _TOKEN.finditer(texto):
        tipo = m.lastgroup
        if tipo in ("com", "delim"):
            continue
        if tipo == "pp":
            yield ("pp", m.group(0).strip())
        elif tipo in ("raw", "str", "chr"):
            yield ("lit", '""')
        else:
            yield (tipo, m.group(0))


_PALAVRAS = {"const", "constexpr", "static", "inline", "extern", "thread_local", "volatile",
             "mutable", "typename", "unsigned", "signed", "long", "short", "int", "char", "bool",
             "double", "float", "void", "auto", "std", "return", "noexcept", "override",
             "final", "explicit", "friend", "virtual", "decltype", "sizeof", "alignas",
             "consteval", "constinit", "namespace", "using", "template", "typedef", "enum",
             "struct", "class", "union", "operator", "requires", "try", "if", "for", "while"}


# GoogleTest's macros, which read as definitions of functions of their name.
_MACROS_DE_TESTE = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P", "TYPED_TEST_SUITE",
                    "INSTANTIATE_TEST_SUITE_P", "INSTANTIATE_TYPED_TEST_SUITE_P",
                    "REGISTER_TYPED_TEST_SUITE_P", "TYPED_TEST_SUITE_P", "BENCHMARK", "MATCHER",
                    "MATCHER_P", "MATCHER_P2", "GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST"}


def _nome_da_declaracao(toks):
    """The name a namespace-scope statement defines (its tokens up to ';' or '{'), or None."""
    # template<...> heads first.
    while len(toks) > 1 and toks[0] == "template" and toks[1] == "<":
        fundo, i = 0, 1
        while i < len(toks):
            if toks[i] == "<":
                fundo += 1
            elif toks[i] == ">":
                fundo -= 1
                if fundo == 0:
                    break
            i += 1
        toks = toks[i + 1:]
    if not toks or toks[0] in ("extern", "friend", "typedef", "static_assert"):
        return None
    if toks[0] == "using":
        # The same alias of the same type may be declared again; another type may not.
        if len(toks) > 2 and toks[2] == "=":
            return toks[1] + " = " + "".join(toks[3:])
        return None
    if toks[0] == "namespace":
        return None  # an alias of a namespace: declared again alike, it is harmless
    if toks[0] in _MACROS_DE_TESTE:
        return None
    for i, t in enumerate(toks):
        if t in ("struct", "class", "union", "enum"):
            j = i + 1
            while j < len(toks) and toks[j] in ("class", "struct", "[", "]"):
                j += 1
            if j < len(toks) and re.fullmatch(r"[A-Za-z_]\w*", toks[j]):
                # "struct X x = ..." declares a variable x of a type named before: the type's
                # own definition ends at its body, with no name after it.
                return toks[j]
            return None
        if t in ("=", "(", "{", "["):
            break
    # A function (name before its first parenthesis, unless an '=' comes first) or a variable.
    fundo = 0
    for i, t in enumerate(toks):
        if t == "<":
            fundo += 1
        elif t == ">":
            fundo -= 1
        elif fundo <= 0 and t in ("=", "{", "["):
            break
        elif fundo <= 0 and t == "(":
            anterior = toks[i - 1] if i > 0 else ""
            if "operator" in toks[:i] or anterior in ("decltype", "alignas", "sizeof"):
                return None
            return anterior if re.fullmatch(r"[A-Za-z_]\w*", anterior) else None
    for t in reversed(toks[:i + 1] if toks else []):
        if re.fullmatch(r"[A-Za-z_]\w*", t) and t not in _PALAVRAS:
            return t
    return None


def nomes_locais(texto, todos=False):
    """The file-local names a source defines, and its file-scope `using namespace` lines (with
    todos, every name it declares at namespace scope: a header's)."""
    nomes, usings = set(), []
    # Each open brace: ('anon' | 'ns' | 'outro'). A statement is gathered only where every
    # enclosing brace is a namespace.
    pilha = []
    decl = []
    for tipo, t in _tokens(texto):
        if tipo == "pp":
            continue
        em_namespace = all(k != "outro" for k in pilha)
        if t == "{":
            if em_namespace:
                if decl and decl[0] == "namespace" and all(re.fullmatch(r"\w+|::|inline", x) for x in decl[1:]):
                    pilha.append("anon" if len(decl) == 1 else "ns")
                    decl = []
                    continue
                if decl[:2] == ["extern", '""']:
                    pilha.append("ns")
                    decl = []
                    continue
                nome = _nome_da_declaracao(decl)
                if nome and (todos or "anon" in pilha or "static" in decl[:3]):
                    nomes.add(nome)
                decl = []
            pilha.append("outro")
            continue
        if t == "}":
            if pilha:
                pilha.pop()
            continue
        if not em_namespace:
            continue
        if t == ";":
            if decl[:2] == ["using", "namespace"]:
                # The standard's literal suffixes name nothing a file could define itself.
                if not re.fullmatch(r"using namespace std (:: (\w+_)?literals ?)+", " ".join(decl)):
                    usings.append(" ".join(decl))
            else:
                nome = _nome_da_declaracao(decl)
                if nome and (todos or "anon" in pilha or "static" in decl[:3]):
                    nomes.add(nome)
            decl = []
            continue
        decl.append(t)
    return nomes, usings


_DOS_CABECALHOS = {}


def nomes_dos_cabecalhos(pasta):
    """The names the folder's headers declare at namespace scope: what its files share."""
    if pasta not in _DOS_CABECALHOS:
        nomes = {}
        for h in sorted(os.listdir(pasta)) if os.path.isdir(pasta) else []:
            if h.endswith(".hpp"):
                with open(os.path.join(pasta, h), encoding="utf-8") as f:
                    for n in nomes_locais(f.read(), todos=True)[0]:
                        nomes.setdefault(n.partition(" = ")[0], h)
        _DOS_CABECALHOS[pasta] = nomes
    return _DOS_CABECALHOS[pasta]


# The mark of a file one of whose local names is also a name of its folder's headers: beside a
# file that includes that header, a use of the name is ambiguous or, worse, quietly takes the
# other; such a file shares no unit.
_A_SOS = "*"


def _ler(caminho):
    with open(caminho, encoding="utf-8") as f:
        nomes, usings = nomes_locais(f.read())
    # name -> what defines it: an alias by the type it names (the same alias twice is sound),
    # anything else by its file (two are a clash).
    definicoes = {}
    cabecalhos = nomes_dos_cabecalhos(os.path.dirname(caminho))
    for n in nomes:
        nome, _, alvo = n.partition(" = ")
        definicoes[nome] = ("=" + alvo) if alvo else caminho
        if nome in cabecalhos and not alvo:
            definicoes[_A_SOS] = f"'{nome}' de {cabecalhos[nome]}"
    return definicoes, tuple(sorted(usings))


def _conflitam(a, b):
    """Whether two files' definitions clash in one unit: a name both define, other than one
    alias of one type, or a local name of either that its folder's headers also declare."""
    return _A_SOS in a or _A_SOS in b or any(
        a[n] != b[n] or not a[n].startswith("=") for n in a.keys() & b.keys())


def arquivos_da_pasta(raiz, pasta, apartados):
    caminho = os.path.join(raiz, pasta)
    return [a for a in sorted(os.listdir(caminho))
            if a.endswith(".cpp") and f"{pasta}/{a}" not in apartados]


def conferir(raiz, pastas, apartados):
    """Every clash of every folder, as if all its files were one unit."""
    falhas = []
    for pasta in pastas:
        lidos = {a: _ler(os.path.join(raiz, pasta, a)) for a in arquivos_da_pasta(raiz, pasta, apartados)}
        por_nome = collections.defaultdict(list)
        for arquivo, (definicoes, usings) in lidos.items():
            for nome in definicoes:
                if nome == _A_SOS:
                    falhas.append(f"{pasta}/{arquivo}: local com o nome {definicoes[nome]}")
                    continue
                por_nome[nome].append(arquivo)
            for u in usings:
                falhas.append(f"{pasta}/{arquivo}: '{u}' fora de uma função alcança os arquivos seguintes da unidade")
        for nome, arquivos in sorted(por_nome.items()):
            formas = {lidos[a][0][nome] for a in arquivos}
            if len(arquivos) > 1 and (len(formas) > 1 or not next(iter(formas)).startswith("=")):
                falhas.append(f"{pasta}: '{nome}' definido em {', '.join(arquivos)}")
    return falhas


def grupos(raiz, pasta, apartados, tamanho):
    """The folder's files in units of at most `tamanho` that cannot clash: no two files of a
    unit define one name (but one alias of one type), and the files of a unit hold the same
    file-scope `using namespace` lines, so none reaches a file written without it. In file
    order, each file joins the first unit it fits."""
    unidades = []  # [files, definitions of each, usings]
    for arquivo in arquivos_da_pasta(raiz, pasta, apartados):
        definicoes, usings = _ler(os.path.join(raiz, pasta, arquivo))
        for u in unidades:
            if len(u[0]) < tamanho and u[2] == usings and not any(_conflitam(definicoes, d) for d in u[1]):
                u[0].append(arquivo)
                u[1].append(definicoes)
                break
        else:
            unidades.append([[arquivo], [definicoes], usings])
    return [u[0] for u in unidades]


def autoteste():
    casos = {
        "a.cpp": "namespace {\nint Soma(int a) { return a; }\nconstexpr int kLimite = 3;\n"
                 "struct Linha { int x; };\n}  // namespace\n"
                 "static double Meio(double x) { return x / 2; }\n"
                 "namespace zelt {\nint Publica(int x) { return x; }\n}\n",
        "b.cpp": "#include <string>\nnamespace zelt {\nnamespace {\nlong Soma(long a) { return a; }\n"
                 "const char* kTexto = \"namespace { int Falso(); }\";\n}  // namespace\n"
                 "int Publica2() { struct Linha { int y; }; return Soma(1L); }\n}\n",
        "c.cpp": "using namespace std;\nnamespace {\nauto Meio = [](double x) { return x; };\n"
                 "template <typename T>\nT Maior(T a, T b) { return a > b ? a : b; }\n}\n",
        "d.cpp": "namespace {\nint Maior(int a) { return a; }\n"
                 "std::ostream& operator<<(std::ostream& o, const X&) { return o; }\n}\n",
        "e.cpp": "namespace {\nstd::ostream& operator<<(std::ostream& o, const Y&) { return o; }\n}\n",
        "f.cpp": "namespace {\nconstexpr int kModelo = 1;\n}\n",
        "lib.hpp": "namespace zelt {\ninline constexpr int kModelo = 65;\nint Publica(int x);\n}\n",
    }
    with tempfile.TemporaryDirectory() as d:
        os.makedirs(os.path.join(d, "lib"))
        for nome, texto in casos.items():
            with open(os.path.join(d, "lib", nome), "w", encoding="utf-8") as f:
                f.write(texto)
        falhas = conferir(d, ["lib"], set())
        esperadas = [
            "lib/f.cpp: local com o nome 'kModelo' de lib.hpp",
            "lib/c.cpp: 'using namespace std' fora de uma função alcança os arquivos seguintes da unidade",
            "lib: 'Maior' definido em c.cpp, d.cpp",
            "lib: 'Meio' definido em a.cpp, c.cpp",
            "lib: 'Soma' definido em a.cpp, b.cpp",
        ]
        if sorted(falhas) != sorted(esperadas):
            print("autoteste: esperado\n  " + "\n  ".join(esperadas) + "\nobtido\n  " + "\n  ".join(falhas))
            return 1
        # A file compiled alone is left out.
        falhas = conferir(d, ["lib"], {"lib/a.cpp", "lib/c.cpp", "lib/f.cpp"})
        if falhas:
            print("autoteste: com a.cpp e c.cpp à parte:\n  " + "\n  ".join(falhas))
            return 1
        # The units keep the clashing files apart, the file with its `using namespace` alone,
        # and put the others together up to the size.
        unidades = grupos(d, "lib", set(), 6)
        if unidades != [["a.cpp", "d.cpp", "e.cpp"], ["b.cpp"], ["c.cpp"], ["f.cpp"]]:
            print(f"autoteste: unidades {unidades}")
            return 1
        if grupos(d, "lib", set(), 2) != [["a.cpp", "d.cpp"], ["b.cpp", "e.cpp"], ["c.cpp"], ["f.cpp"]]:
            print(f"autoteste: unidades de 2 {grupos(d, 'lib', set(), 2)}")
            return 1
        # A unit the build was configured with, which a helper added since makes clash.
        lista = os.path.join(d, "unidades.txt")
        with open(lista, "w", encoding="utf-8") as f:
            f.write("lib|u1|a.cpp,d.cpp,e.cpp\nlib|u2|b.cpp,e.cpp\n")
        falhas, _ = conferir_unidades(d, lista)
        if falhas:
            print("autoteste: unidades sãs recusadas:\n  " + "\n  ".join(falhas))
            return 1
        with open(os.path.join(d, "lib", "e.cpp"), "a", encoding="utf-8") as f:
            f.write("static long Soma(long a, long b) { return a + b; }\n")
        falhas, _ = conferir_unidades(d, lista)
        if not falhas or "lib (u2): b.cpp e e.cpp definem Soma" not in falhas:
            print("autoteste: o conflito novo não foi visto:\n  " + "\n  ".join(falhas))
            return 1
    print("autoteste: ok")
    return 0


def conferir_unidades(raiz, arquivo_de_unidades):
    """The clashes inside the units the build was configured with (lines "folder|unit|a.cpp,b.cpp"
    written by cmake/Zelt.cmake), read from the sources as they are now: a helper added since
    the build's grouping was made may clash with a file of its unit."""
    falhas = []
    with open(arquivo_de_unidades, encoding="utf-8") as f:
        linhas = [l.rstrip("\n").split("|") for l in f if l.strip()]
    for pasta, unidade, lista in linhas:
        arquivos = [a for a in lista.split(",") if a]
        lidos = {a: _ler(os.path.join(raiz, pasta, a)) for a in arquivos
                 if os.path.exists(os.path.join(raiz, pasta, a))}
        nomes = sorted(lidos)
        for i, a in enumerate(nomes):
            for b in nomes[i + 1:]:
                if lidos[a][1] != lidos[b][1]:
                    falhas.append(f"{pasta} ({unidade}): {a} e {b} com 'using namespace' diferentes")
                elif _conflitam(lidos[a][0], lidos[b][0]):
                    comuns = sorted((lidos[a][0].keys() | lidos[b][0].keys()) & {_A_SOS}) or \
                        sorted(lidos[a][0].keys() & lidos[b][0].keys())
                    comuns = [lidos[a][0].get(c) or lidos[b][0].get(c) if c == _A_SOS else c for c in comuns]
                    falhas.append(f"{pasta} ({unidade}): {a} e {b} definem {', '.join(comuns)}")
    if falhas:
        falhas.append("configure de novo (cmake -S . -B <build>) para refazer as unidades")
    return falhas, len(linhas)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--raiz")
    ap.add_argument("--pastas", nargs="*", default=[])
    ap.add_argument("--apartados", nargs="*", default=[])
    ap.add_argument("--grupos", action="store_true",
                    help="print the units of each folder of --pastas, given as folder:size, one "
                         "line each: folder|a.cpp,b.cpp")
    ap.add_argument("--unidades", help="check the units a build was configured with")
    ap.add_argument("--autoteste", action="store_true")
    a = ap.parse_args()
    if a.autoteste:
        return autoteste()
    if a.grupos:
        for pedido in a.pastas:
            pasta, _, tamanho = pedido.rpartition(":")
            for unidade in grupos(a.raiz, pasta, set(a.apartados), int(tamanho)):
                print(f"{pasta}|{','.join(unidade)}")
        return 0
    if a.unidades:
        falhas, n = conferir_unidades(a.raiz, a.unidades)
        for f in falhas:
            print(f)
        print(f"{n} unidade(s), {len(falhas)} conflito(s)")
        return 1 if falhas else 0
    falhas = conferir(a.raiz, a.pastas, set(a.apartados))
    for f in falhas:
        print(f)
    print(f"{len(a.pastas)} pasta(s), {len(falhas)} conflito(s)")
    return 1 if falhas else 0


if __name__ == "__main__":
    sys.exit(main())
