-- Schema of the stock-keeping system. Safe to run on an empty server only:
-- it creates the schema and its eight tables; db/upgrade.sql, loaded after it,
-- adds the one-current-row record.
CREATE DATABASE IF NOT EXISTS verezover CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
USE verezover;

CREATE TABLE tb_user (
  user_id   VARCHAR(30)  NOT NULL,
  user_name VARCHAR(16)  NULL,
  user_desc VARCHAR(255) NULL,
  pwd       VARCHAR(128) NULL,      -- Argon2id hash of the trimmed, lower-cased password
  status    CHAR(1)      NULL,
  role      INT          NULL,
  filler    VARCHAR(30)  NULL,
  PRIMARY KEY (user_id)
) ENGINE=InnoDB;

CREATE TABLE tb_role (
  role_id    INT NOT NULL,
  chgErrDays INT NULL,
  PRIMARY KEY (role_id)
) ENGINE=InnoDB;

CREATE TABLE tb_lang (
  id       INT          NOT NULL,
  eng      VARCHAR(255) NULL,
  chs      VARCHAR(255) NULL,
  cht      VARCHAR(255) NULL,
  formname VARCHAR(50)  NULL,
  ctrlname VARCHAR(50)  NULL,
  PRIMARY KEY (id),
  KEY ix_lang_form (formname, ctrlname)
) ENGINE=InnoDB;

CREATE TABLE tb_part (
  part_no     VARCHAR(30)  NOT NULL,
  part_name   VARCHAR(100) NULL,
  part_desc   VARCHAR(100) NULL,
  goods_model VARCHAR(30)  NULL,
  mk_name     VARCHAR(100) NULL,
  safety_num  INT          NULL,
  location    VARCHAR(100) NULL,
  status      CHAR(1)      NULL,
  indate      DATETIME     NULL,
  filler      VARCHAR(30)  NULL,
  PRIMARY KEY (part_no),
  -- The largest safety stock in one read (the low-stock count's bound).
  KEY ix_part_safety (safety_num)
) ENGINE=InnoDB;

CREATE TABLE tb_part_old (
  part_no     VARCHAR(30)  NULL,
  part_name   VARCHAR(100) NULL,
  part_desc   VARCHAR(100) NULL,
  goods_model VARCHAR(30)  NULL,
  mk_name     VARCHAR(100) NULL,
  safety_num  INT          NULL,
  location    VARCHAR(100) NULL,
  status      CHAR(1)      NULL,
  indate      DATETIME     NULL,
  filler      VARCHAR(30)  NULL,
  deldate     DATETIME     NULL,
  whodelete   VARCHAR(30)  NULL
) ENGINE=InnoDB;

CREATE TABLE tb_store (
  id              INT           NOT NULL AUTO_INCREMENT,
  part_no         VARCHAR(30)   NOT NULL,
  t_date          DATETIME      NULL,
  staff           VARCHAR(30)   NULL,
  actions         SMALLINT      NOT NULL,
  min_qty         INT           NOT NULL,
  menu            VARCHAR(30)   NULL,
  balance         INT           NOT NULL,
  filler          VARCHAR(30)   NULL,
  fill_date       DATETIME      NULL,
  isBalance       CHAR(1)       NOT NULL DEFAULT 'N',
  ori_bz          VARCHAR(16)   NULL,
  ori_price       DOUBLE        NULL,
  ori_bz_rate     DOUBLE        NULL,
  local_price     DECIMAL(20,2) NULL,
  local_money     DECIMAL(20,2) NULL,
  aj_rsn          VARCHAR(100)  NULL,
  dis_local_money DOUBLE        NULL,
  -- Holds part_no on the current-balance row and NULL elsewhere: finds that row.
  balance_key     VARCHAR(30) AS (IF(isBalance = 'Y', part_no, NULL)) PERSISTENT,
  -- The balance on the current-balance row, NULL elsewhere: the low-stock
  -- count reads the current rows below a safety stock through its key, and a
  -- shift of earlier rows' balances leaves that key alone.
  low_balance     INT AS (IF(isBalance = 'Y', balance, NULL)) PERSISTENT,
  PRIMARY KEY (id),
  KEY ix_store_balance (balance_key),
  KEY ix_store_part_id (part_no, id),
  KEY ix_store_part_bal (part_no, isBalance),
  -- Covers the average stock-in price, so a stock-out reads one run of the
  -- index instead of each of the item's rows wherever they lie.
  KEY ix_store_part_cost (part_no, actions, min_qty, local_money),
  KEY ix_store_fill_date (fill_date),
  KEY ix_store_staff (staff, part_no, actions, t_date),
  -- A rate change revalues its currency's rows through it, locking only those.
  KEY ix_store_ori_bz (ori_bz),
  KEY ix_store_low_balance (low_balance)
) ENGINE=InnoDB;

CREATE TABLE tb_store_old (
  id              INT           NULL,
  part_no         VARCHAR(30)   NULL,
  t_date          DATETIME      NULL,
  staff           VARCHAR(30)   NULL,
  actions         SMALLINT      NULL,
  min_qty         INT           NULL,
  menu            VARCHAR(30)   NULL,
  balance         INT           NULL,
  filler          VARCHAR(30)   NULL,
  fill_date       DATETIME      NULL,
  isBalance       CHAR(1)       NULL,
  ori_bz          VARCHAR(16)   NULL,
  ori_price       DOUBLE        NULL,
  ori_bz_rate     DOUBLE        NULL,
  local_price     DECIMAL(20,2) NULL,
  local_money     DECIMAL(20,2) NULL,
  aj_rsn          VARCHAR(100)  NULL,
  dis_local_money DOUBLE        NULL,
  deldate         DATETIME      NULL,
  whodelete       VARCHAR(30)   NULL
) ENGINE=InnoDB;

CREATE TABLE tb_exchg (
  id       INT         NOT NULL,
  cur_name VARCHAR(16) NULL,
  rate     DOUBLE      NULL,
  adj_date DATETIME    NULL,
  islocal  CHAR(1)     NULL,
  isvalid  CHAR(1)     NULL,
  users    VARCHAR(30) NULL,
  PRIMARY KEY (id),
  KEY ix_exchg_cur (cur_name, isvalid)
) ENGINE=InnoDB;
