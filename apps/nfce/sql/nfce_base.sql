-- The NFCe program's local store: an empty database for a new installation.
-- The program opens an existing file and never creates tables; it only adds missing columns.
--   sqlite3 /opt/nfce/Base/NFCe.sqlite < nfce_base.sql
PRAGMA journal_mode = WAL;

CREATE TABLE nota (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  NUMNF VARCHAR(9),
  DATA_EMISSAO DATE,
  OFF_LINE SMALLINT NOT NULL,
  NUMERO VARCHAR(10),
  RETORNO VARCHAR(5000),
  CANCELADA INTEGER NOT NULL DEFAULT 0,  -- 1 cancelled, 2 denied, 3 settlement open, 4 number to void
  CNOTA INTEGER,
  PROTOCOLO_EMISSAO VARCHAR(50),
  PROTOCOLO_CANCELAMENTO VARCHAR(50),
  CHAVE_ACESSO VARCHAR(50),
  VALOR_CONTABIL NUMERIC(14,2) NOT NULL DEFAULT 0,
  XML_PROTOCOLO TEXT,                   -- the authorization's protNFe: its proof is rebuilt from it
  PENDENCIA INTEGER NOT NULL DEFAULT 0, -- 1 outcome not yet recorded, 2 proof not yet written
  CHAVE_CONTINGENCIA VARCHAR(50),       -- on an online number's note: the document that replaced it
  IMPRESSA INTEGER,                     -- 0 no receipt printed, 1 printed, NULL not known
  RECUSA_CSTAT INTEGER,                 -- the authority's code refusing the pending document at its transmission
  RECUSA_DIGEST VARCHAR(28),            -- that refused document's DigestValue
  TENTATIVAS INTEGER NOT NULL DEFAULT 0, -- the catch-up's tries of a note that owes something
  PROXIMA_TENTATIVA INTEGER              -- and when it may try again (seconds since 1970), NULL at once
);

-- The authority's time the till last heard and its own clock then (one row).
CREATE TABLE horario_sefaz (
  ID INTEGER PRIMARY KEY CHECK (ID = 1),
  DH_SEFAZ VARCHAR(19) NOT NULL,
  DH_COMPUTADOR VARCHAR(19) NOT NULL,
  BOOT VARCHAR(40),                     -- the machine's boot id then
  SEGUNDOS_BOOT REAL                    -- its seconds since boot then
);

CREATE TABLE notaItens (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  NUMERO VARCHAR(10),
  DESCRICAO VARCHAR(30),
  CODIGO VARCHAR(14),
  QTDE DECIMAL(8,3),
  PR_UNIT DECIMAL(14,2),
  PRECO DECIMAL(14,3),
  NCM VARCHAR(11),
  CFOPEST SMALLINT,
  NRCAIXA SMALLINT,
  xCST_ICMS VARCHAR(4),
  ALIQ_ICMS DECIMAL(5,2),
  ORIGEM VARCHAR(1),
  VALNAC DECIMAL(14,2),
  VALIMP DECIMAL(14,2),
  ALIQ_IPI DECIMAL(5,2),
  xCSOSN VARCHAR(4),
  UNIDADE VARCHAR(4),
  PIS_COFINS VARCHAR(2),
  CEST VARCHAR(7),
  NUMNF TEXT,
  ID_NF TEXT
);

CREATE TABLE forpag (
  NUMERO VARCHAR(10),
  SITUACAO VARCHAR(1),
  CONTROLE INTEGER,
  COMANDA INTEGER,
  PAGO DECIMAL(14,3),
  FORMA VARCHAR(2),
  "CHEQUE,N,6,0" INTEGER,
  NOME VARCHAR(30),
  RUA VARCHAR(30),
  BAIRRO VARCHAR(30),
  CIDADE VARCHAR(30),
  TELEFONE VARCHAR(30),
  CPFCGC VARCHAR(14),
  UF VARCHAR(3),
  BANDEIRA_CARTAO VARCHAR(30),
  NUMNF TEXT,
  ID_NF TEXT
);

-- The panel searches by date and number, the cancellation by key, the children by their note;
-- a sale sent again is found by its sale number, the open settlements and the refused
-- documents by their columns: no lookup of a run reads the whole store.
CREATE INDEX ix_nota_data ON nota(DATA_EMISSAO);
CREATE INDEX ix_nota_numnf ON nota(NUMNF);
CREATE INDEX ix_nota_chave ON nota(CHAVE_ACESSO);
CREATE INDEX ix_nota_numero ON nota(NUMERO);
CREATE INDEX ix_nota_em_acerto ON nota(ID) WHERE CANCELADA = 3;
CREATE INDEX ix_nota_recusa ON nota(RECUSA_CSTAT) WHERE RECUSA_CSTAT IS NOT NULL;
CREATE INDEX ix_nota_pendencia ON nota(PENDENCIA) WHERE PENDENCIA <> 0;
CREATE INDEX ix_itens_idnf ON notaItens(ID_NF);
CREATE INDEX ix_itens_num ON notaItens(NUMERO, NUMNF);
CREATE INDEX ix_forpag_idnf ON forpag(ID_NF);
CREATE INDEX ix_forpag_num ON forpag(NUMERO, NUMNF);

-- The till's ledger of NFC-e numbers: every number taken, its document and what became of it
-- (apps/nfce/livro_nfce.hpp). A number is entered here in the transaction that records its
-- sale; the next number is above every one of them that is not free.
CREATE TABLE NFCE_LIVRO (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  CNPJ VARCHAR(14) NOT NULL,
  MODELO SMALLINT NOT NULL,
  SERIE INTEGER NOT NULL,
  AMBIENTE SMALLINT NOT NULL,
  NNF INTEGER NOT NULL,
  CHAVE VARCHAR(44) NOT NULL,
  ESTADO VARCHAR(20) NOT NULL,
  ID_NOTA INTEGER,
  MOTIVO VARCHAR(5000),
  ATUALIZADO TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  VENDA VARCHAR(20),
  CAIXA VARCHAR(16),
  PROVA VARCHAR(16),
  UNIQUE (CNPJ, MODELO, SERIE, AMBIENTE, NNF)
);
CREATE INDEX ix_livro_chave ON NFCE_LIVRO(CHAVE);
CREATE INDEX ix_livro_estado ON NFCE_LIVRO(ESTADO, CNPJ, MODELO, SERIE, AMBIENTE, NNF);

-- The store's version: the once-only steps of the upgrade a new store needs not (its ledger
-- holds every note's number, no note lacks its total). The program looks at the save folder
-- once all the same: a new store may stand beside the documents of an earlier one (it holds no
-- count of the till's documents, NFCE_CAIXA, which the program creates with the first one).
PRAGMA user_version = 3;
