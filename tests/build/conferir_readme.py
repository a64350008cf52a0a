#!/usr/bin/env python3
"""The README read as a user reads it.

1. Every fenced block is closed: a block opens with ``` and a language ("sh", "text", "sql"),
   and closes with a bare ``` (a fence with a language inside a block would open nothing, so a
   block left open swallows everything after it; GitHub then renders the rest as code).
2. Every command line of a "sh" block is run by someone: by this check (those that need no
   person and no network; build/dev and the /tmp folders replaced by the build under test and
   folders of its own), by scripts/test (which must still hold its twin), or by the ctest test
   named beside it (which must exist in the build), which runs the same program the same way
   with a person's keys or clicks scripted. A line matching no rule fails: add it to the table.
3. Every "sh" block runs in order, as a person pastes it into one shell, from a copy of the
   checkout whose build/dev is the build under test: the lines of rule "aqui" for real, the
   others by a stand-in that keeps what the next line depends on (each "cd"; a program or
   script named by a path must be there, from the folder the shell is in; a list sent to the
   background runs in a subshell, so its "cd" leaves the shell where it was). A block whose
   lines fail in that order fails ("cd - && server &" and then a relative path, say).

   python3 tests/build/conferir_readme.py --fonte . --build build/ci
"""
import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile

# Whole command lines (backslash continuations joined, trailing comment dropped) and who runs
# them. "aqui": this check; "ci": scripts/test (with the text it must hold); "forma": a usage
# line with <placeholders>; anything else: the ctest test that runs it.
REGRAS = [
    (r"scripts/demo", ("ci", "scripts/demo")),
    (r"scripts/test", ("ci", "")),
    (r"scripts/setup", ("ci", "scripts/setup")),
    (r"cmake -S \. -B build/dev -G Ninja && cmake --build build/dev && ctest --test-dir build/dev",
     ("ci", "ctest --test-dir")),
    (r"cmake --build build/dev --target (email|quintor)", ("ci", "cmake --build")),
    (r"NFCE_HOME=build/demo/demo/nfce build/demo/nfce", "Programa.JanelaAbertaEscreveORetornoQuandoASessaoAFecha"),
    (r".*<[a-z' ]+>.*", "forma"),
    # Tressil on the sample tables.
    (r"mkdir -p /tmp/loja && cp tests/fixtures/tressil/\*\.DBF /tmp/loja/ && cp build/dev/tressil /tmp/loja/", "aqui"),
    (r"cd /tmp/loja && \./tressil VENDA8 ACERTO && cat CFESENVIADOS1234\.XML", "aqui"),
    # Malvik: the copy here, the keys in tmux.
    (r"mkdir -p /tmp/malvik && cp tests/fixtures/tressil/\*\.DBF build/dev/malvik build/dev/malvik\.hlp /tmp/malvik/",
     "aqui"),
    (r"cd /tmp/malvik && \./malvik FORPAG", "MalvikTela.PackDaTabelaDaLinhaDeComando"),
    # Dunvar: the copy here, the keys and the look at LANCTO2 in tmux.
    (r"mkdir -p /tmp/loja && cp -r tests/fixtures/xmlimport/\* /tmp/loja/ && cp build/dev/dunvar /tmp/loja/", "aqui"),
    (r"cd /tmp/loja && \./dunvar", "ProgramaTmux.DunvarImportaONfeEscolhidoNaLista"),
    (r"python3 -c \"from dbfread import DBF; .*LANCTO2\.DBF.*", "ProgramaTmux.DunvarImportaONfeEscolhidoNaLista"),
    # email: the certificate here, the server and the window's send in the window's test.
    (r"mkdir -p /tmp/smtp && cd /tmp/smtp", "aqui"),
    (r"openssl req -x509 -newkey rsa:2048 -nodes -keyout srv\.key -out srv\.pem -days 7 .*", "aqui"),
    (r"cd -", "aqui"),
    (r"python3 tests/support/servidor_smtp\.py .*&", "FormEmail.EnviaComLogEAnexoUmaVezPorEnvio"),
    (r"sleep 1; mkdir -p build/dev/OSTREL/EMAIL && echo .*", "FormEmail.EnviaComLogEAnexoUmaVezPorEnvio"),
    (r"printf '\[Email\].*> build/dev/email\.ini && chmod 600 build/dev/email\.ini",
     "FormEmail.EnviaComLogEAnexoUmaVezPorEnvio"),
    (r"build/dev/email", "FormEmail.EnviaComLogEAnexoUmaVezPorEnvio"),
    # quintor: its window and the copy it makes.
    (r"cp tests/fixtures/quintor/VENDA8\.DBF build/dev/", "Quintor.CopiaByteAByteComONomeDaPlanilha"),
    (r"build/dev/quintor", "Quintor.CopiaByteAByteComONomeDaPlanilha"),
    (r"cmp tests/fixtures/quintor/VENDA8\.DBF ~/Desktop/venda8\.xls && echo same bytes",
     "Quintor.CopiaByteAByteComONomeDaPlanilha"),
]


def blocos(linhas):
    """The fenced blocks as (first line number, language, lines); failures for broken fences."""
    falhas, lista = [], []
    aberto = None
    for n, linha in enumerate(linhas, 1):
        m = re.match(r"^\s*```(.*)$", linha)
        if not m:
            if aberto is not None:
                aberto[2].append(linha)
            continue
        info = m.group(1).strip()
        if aberto is None:
            if not info:
                falhas.append(f"linha {n}: bloco aberto sem linguagem (```sh, ```text...)")
            aberto = (n, info, [])
        elif info:
            falhas.append(f"linha {n}: o bloco aberto na linha {aberto[0]} não foi fechado antes desta cerca")
            lista.append(aberto)
            aberto = (n, info, [])
        else:
            lista.append(aberto)
            aberto = None
    if aberto is not None:
        falhas.append(f"linha {aberto[0]}: bloco nunca fechado")
    return lista, falhas


def sem_comentario(linha):
    """The line up to a "#" that starts a shell comment (after a blank, outside quotes)."""
    aspas = None
    for i, c in enumerate(linha):
        if aspas:
            if c == aspas:
                aspas = None
        elif c in "'\"":
            aspas = c
        elif c == "#" and (i == 0 or linha[i - 1] in " \t"):
            return linha[:i]
    return linha


def comandos(linhas):
    """The logical command lines of a shell block: continuations joined, comments dropped."""
    r, atual = [], ""
    for linha in linhas:
        atual += linha.rstrip()
        if atual.endswith("\\"):
            atual = atual[:-1].rstrip() + " "
            continue
        texto = sem_comentario(atual).strip()
        if texto:
            r.append(texto)
        atual = ""
    return r


def regra(comando):
    for padrao, quem in REGRAS:
        if re.fullmatch(padrao, comando):
            return quem
    return None


def partes(comando):
    """The command split at the shell's list operators outside quotes and $(...): a list of
    (text, operator after it); a trailing "&" is the last operator."""
    r, atual, aspas, fundo, i = [], "", None, 0, 0
    while i < len(comando):
        c = comando[i]
        if aspas:
            atual += c
            if c == aspas:
                aspas = None
        elif c in "'\"":
            aspas = c
            atual += c
        elif comando.startswith("$(", i):
            fundo += 1
            atual += "$("
            i += 1
        elif c == ")" and fundo:
            fundo -= 1
            atual += c
        elif fundo == 0 and comando.startswith(("&&", "||"), i):
            r.append((atual, comando[i:i + 2]))
            atual = ""
            i += 1
        elif fundo == 0 and c in ";|&":
            r.append((atual, c))
            atual = ""
        else:
            atual += c
        i += 1
    if atual.strip():
        r.append((atual, ""))
    return r


def substituto(simples):
    """What stands in for one simple command a test runs: "cd" itself, a check that the program
    or script it names by a path is there from the current folder, else nothing."""
    try:
        palavras = shlex.split(simples)
    except ValueError:
        return "true"
    while palavras and re.match(r"^\w+=", palavras[0]):
        palavras = palavras[1:]
    if not palavras:
        return "true"
    if palavras[0] == "cd":
        return simples.strip()
    alvo = None
    if palavras[0] in ("python3", "bash", "sh") and len(palavras) > 1 and not palavras[1].startswith("-"):
        alvo = palavras[1]
    elif "/" in palavras[0]:
        alvo = palavras[0]
    # Only what the checkout or the build under test holds; a program an earlier step makes
    # elsewhere (the demo's folder) is the test's to find.
    if alvo and (alvo.startswith(("./", "tests/", "scripts/", "build/dev/")) or not alvo.startswith("build/")):
        return f"test -e {shlex.quote(alvo)} || {{ echo \"não há {alvo} em $PWD\" >&2; false; }}"
    return "true"


def em_ordem(comando, quem):
    """The line as the in-order run types it."""
    if quem == "aqui":
        texto = comando
    else:
        texto = ""
        lista = partes(comando)
        for simples, operador in lista:
            texto += substituto(simples) + (" " + operador + " " if operador and operador != "&" else "")
        # A list sent to the background is a subshell: its "cd" leaves this shell alone, and
        # its own failure still counts here.
        if lista and lista[-1][1] == "&":
            texto = "( " + texto + " )"
    return texto


def script_do_bloco(comandos_do_bloco, raiz, tmp):
    script = "set -eo pipefail\ncd " + shlex.quote(raiz) + "\n"
    for c, quem in comandos_do_bloco:
        if quem == "forma":
            continue
        # The README's /tmp folders: folders of this run (the build may itself lie in /tmp).
        c = re.sub(r"/tmp/(\w+)", lambda m: os.path.join(tmp, m.group(1)), c)
        script += em_ordem(c, quem) + "\n"
    return script


def copia_do_checkout(fonte, build, tmp):
    """A folder that reads as the checkout, with build/dev the build under test."""
    raiz = os.path.join(tmp, "checkout")
    os.makedirs(os.path.join(raiz, "build"))
    for nome in os.listdir(fonte):
        if nome not in ("build", ".git"):
            os.symlink(os.path.join(fonte, nome), os.path.join(raiz, nome))
    os.symlink(build, os.path.join(raiz, "build", "dev"))
    return raiz


def autoteste():
    """The in-order run against two versions of the e-mail block: the one with "cd - && ... &"
    must fail, the one with "cd -" on its own line must pass."""
    quebrado = ["mkdir -p /tmp/smtp && cd /tmp/smtp", "cd - && python3 tests/build/conferir_readme.py &",
                "test -e tests/build/conferir_readme.py", "build/dev/email"]
    certo = ["mkdir -p /tmp/smtp && cd /tmp/smtp", "cd -", "python3 tests/build/conferir_readme.py &",
             "build/dev/email"]
    fonte = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    falhas = []
    with tempfile.TemporaryDirectory(prefix="zelt-readme-auto-") as tmp:
        build = os.path.join(tmp, "build")
        os.makedirs(build)
        open(os.path.join(build, "email"), "w").close()
        raiz = copia_do_checkout(fonte, build, tmp)
        for nome, linhas, espera in (("quebrado", quebrado, False), ("certo", certo, True)):
            regras = [(c, "aqui" if c.startswith("mkdir") or c.startswith("test ") else "teste") for c in linhas]
            p = subprocess.run(["bash", "-c", script_do_bloco(regras, raiz, tmp)], capture_output=True, text=True)
            if (p.returncode == 0) != espera:
                falhas.append(f"autoteste {nome}: saída {p.returncode}\n{p.stderr}")
    for f in falhas:
        print(f)
    return 1 if falhas else 0


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--fonte")
    a.add_argument("--build")
    a.add_argument("--autoteste", action="store_true",
                   help="only check that the in-order run tells a broken block from a sound one")
    args = a.parse_args()
    if args.autoteste:
        return autoteste()
    if not args.fonte or not args.build:
        a.error("--fonte e --build são necessários")
    fonte = os.path.abspath(args.fonte)
    build = os.path.abspath(args.build)
    with open(os.path.join(fonte, "README.md"), encoding="utf-8") as f:
        lista, falhas = blocos(f.read().split("\n"))
    with open(os.path.join(fonte, "scripts", "test"), encoding="utf-8") as f:
        script_test = f.read()
    # A CTest test runs one case or a batch of cases of one suite: the cases a README block
    # names are looked up among both the tests and the cases their filters name.
    testes = subprocess.run(["ctest", "-N", "-V", "--test-dir", build], capture_output=True, text=True).stdout
    nomes = set(re.findall(r"Test\s+#\d+: (\S+)", testes))
    for filtro in re.findall(r"--gtest_filter=([^\"\s]+)", testes):
        nomes.update(filtro.split(":"))

    blocos_sh = []  # (block's line, [(command, who)])
    for inicio, linguagem, linhas in lista:
        if linguagem != "sh":
            continue
        deste = []
        for c in comandos(linhas):
            quem = regra(c)
            if quem is None:
                falhas.append(f"bloco da linha {inicio}: ninguém roda o comando: {c}")
                continue
            if isinstance(quem, tuple):
                if quem[1] and quem[1] not in script_test:
                    falhas.append(f"bloco da linha {inicio}: scripts/test já não faz \"{quem[1]}\": {c}")
                quem = "ci"
            elif quem not in ("aqui", "forma") and quem not in nomes:
                falhas.append(f"bloco da linha {inicio}: o teste {quem} não existe em {build}: {c}")
            deste.append((c, quem))
        blocos_sh.append((inicio, deste))

    with tempfile.TemporaryDirectory(prefix="zelt-readme-") as tmp:
        raiz = copia_do_checkout(fonte, build, tmp)
        for inicio, deste in blocos_sh:
            script = script_do_bloco(deste, raiz, tmp)
            p = subprocess.run(["bash", "-c", script], cwd=raiz, capture_output=True, text=True)
            if p.returncode != 0:
                falhas.append(f"bloco da linha {inicio}: falhou em ordem ({p.returncode}):\n{script}{p.stdout}{p.stderr}")
    for f in falhas:
        print(f)
    rodados = sum(1 for _, d in blocos_sh for _, q in d if q == "aqui")
    print(f"{len(lista)} blocos, {rodados} comandos rodados aqui, todos os blocos em ordem")
    return 1 if falhas else 0


if __name__ == "__main__":
    sys.exit(main())
