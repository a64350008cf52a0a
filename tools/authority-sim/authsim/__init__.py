"""Local stand-in for a state tax authority's NF-e web services (tests and demonstrations).

Modules: server (HTTPS and dispatch), soap (envelopes), roteiro (scripted answers),
registro (request log), verificacoes (outside checks with xmllint), services (one handler per
web service, registered in a table).
"""
