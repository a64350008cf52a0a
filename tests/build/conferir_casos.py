#!/usr/bin/env python3
"""Every case of every test program runs under CTest, and runs once.

CTest runs a GoogleTest program's cases in batches (cmake/RegistrarTestes.cmake), each batch a
--gtest_filter naming its cases one by one. A case the batches leave out would never run, and
nothing else would say so: this check lists each program's cases (--gtest_list_tests) and
compares them with the cases the registered tests name.

    conferir_casos.py --build build/ci
"""
import argparse
import collections
import re
import subprocess
import sys


def casos_do_programa(programa):
    saida = subprocess.run([programa, "--gtest_list_tests"], capture_output=True, text=True,
                           check=True).stdout
    casos, suite = [], None
    for linha in saida.split("\n"):
        linha = re.sub(r"\s*#.*$", "", linha)
        if re.fullmatch(r"\S+\.", linha):
            suite = linha
        elif re.fullmatch(r"  \S+", linha) and suite:
            casos.append(suite + linha.strip())
    return casos


def conferir(registrados, listar):
    """The faults: cases listed but not registered once, and cases registered but not listed.
    registrados: program -> Counter of the cases its tests name; listar: program -> its cases."""
    falhas = []
    for programa, vezes in sorted(registrados.items()):
        listados = listar(programa)
        for caso in listados:
            if vezes[caso] != 1:
                falhas.append(f"{programa}: {caso} registrado {vezes[caso]} vez(es)")
        for caso in sorted(set(vezes) - set(listados)):
            falhas.append(f"{programa}: {caso} registrado, mas o programa não o tem")
    return falhas


def autoteste():
    """The check must catch what it is for: a case left out, one run twice, one not there."""
    registrados = {"p": collections.Counter(["A.a", "A.b", "A.b", "A.velho"])}
    falhas = conferir(registrados, lambda _: ["A.a", "A.b", "A.c"])
    esperadas = ["p: A.b registrado 2 vez(es)", "p: A.c registrado 0 vez(es)",
                 "p: A.velho registrado, mas o programa não o tem"]
    if falhas != esperadas:
        print("a conferência não acusou o que devia:", falhas)
        return 1
    return 0


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--build")
    a.add_argument("--autoteste", action="store_true")
    args = a.parse_args()
    if args.autoteste:
        return autoteste()
    if not args.build:
        a.error("--build é necessário")
    testes = subprocess.run(["ctest", "-N", "-V", "--test-dir", args.build], capture_output=True,
                            text=True, check=True).stdout
    registrados = collections.defaultdict(collections.Counter)  # program -> case -> times
    for programa, filtro in re.findall(r'Test command: (\S+) "--gtest_filter=([^"]+)"', testes):
        registrados[programa].update(filtro.split(":"))
    falhas = conferir(registrados, casos_do_programa)
    if not registrados:
        falhas.append("nenhum teste com --gtest_filter registrado em " + args.build)
    for f in falhas:
        print(f)
    total = sum(sum(v.values()) for v in registrados.values())
    print(f"{total} casos em {len(registrados)} programas, {len(falhas)} falha(s)")
    return 1 if falhas else 0


if __name__ == "__main__":
    sys.exit(main())
