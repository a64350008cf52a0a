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

   python3 tests/build/conferir_readme.py --fonte . --build build/ci
"""
import argparse
import os
import re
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
    (r"cd - && python3 tests/support/servidor_smtp\.py .*&", "FormEmail.EnviaComLogEAnexoUmaVezPorEnvio"),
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


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--fonte", required=True)
    a.add_argument("--build", required=True)
    args = a.parse_args()
    fonte = os.path.abspath(args.fonte)
    build = os.path.abspath(args.build)
    with open(os.path.join(fonte, "README.md"), encoding="utf-8") as f:
        lista, falhas = blocos(f.read().split("\n"))
    with open(os.path.join(fonte, "scripts", "test"), encoding="utf-8") as f:
        script_test = f.read()
    testes = subprocess.run(["ctest", "-N", "--test-dir", build], capture_output=True, text=True).stdout
    nomes = set(re.findall(r"Test\s+#\d+: (\S+)", testes))

    aqui = []  # (block's line, commands) this check runs
    for inicio, linguagem, linhas in lista:
        if linguagem != "sh":
            continue
        daqui = []
        for c in comandos(linhas):
            quem = regra(c)
            if quem is None:
                falhas.append(f"bloco da linha {inicio}: ninguém roda o comando: {c}")
            elif quem == "aqui":
                daqui.append(c)
            elif isinstance(quem, tuple):
                if quem[1] and quem[1] not in script_test:
                    falhas.append(f"bloco da linha {inicio}: scripts/test já não faz \"{quem[1]}\": {c}")
            elif quem != "forma" and quem not in nomes:
                falhas.append(f"bloco da linha {inicio}: o teste {quem} não existe em {build}: {c}")
        if daqui:
            aqui.append((inicio, daqui))

    with tempfile.TemporaryDirectory(prefix="zelt-readme-") as tmp:
        for inicio, lista_comandos in aqui:
            script = "set -euo pipefail\n"
            for c in lista_comandos:
                # The README's /tmp folders first: the build under test may itself lie in /tmp.
                c = re.sub(r"/tmp/(\w+)", lambda m: os.path.join(tmp, m.group(1)), c)
                c = c.replace("build/dev/", build + "/")
                script += c + "\n"
            p = subprocess.run(["bash", "-c", script], cwd=fonte, capture_output=True, text=True)
            if p.returncode != 0:
                falhas.append(f"bloco da linha {inicio}: falhou ({p.returncode}):\n{script}{p.stdout}{p.stderr}")
    for f in falhas:
        print(f)
    print(f"{len(lista)} blocos, {sum(len(c) for _, c in aqui)} comandos rodados aqui")
    return 1 if falhas else 0


if __name__ == "__main__":
    sys.exit(main())
