-- The whole layout of a new database: every table, key, generated column and
-- trigger. Safe to run on an empty server only. An existing database comes to
-- this layout through the numbered steps of db/steps, so a change of the
-- layout is written twice: here, and as the next step (skev_load_schema in
-- scripts/lib.sh loads the one or applies the other).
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

-- The code of each item that has a current-balance ('Y') row, and that row's
-- id, kept by the triggers below: its key makes a second 'Y' row of one item
-- impossible. A unique key on tb_store itself would do the same, but checking
-- it locks the neighbouring entries, other items' current rows, so appends to
-- items whose codes are neighbours would wait on each other; here each change
-- locks its own item's record only.
CREATE TABLE tb_store_current (
  part_no VARCHAR(30) NOT NULL,
  id      INT         NOT NULL,
  PRIMARY KEY (part_no)
) ENGINE=InnoDB;

DELIMITER //
CREATE TRIGGER tb_store_current_ins AFTER INSERT ON tb_store FOR EACH ROW
  IF NEW.isBalance = 'Y' THEN
    INSERT INTO tb_store_current (part_no, id) VALUES (NEW.part_no, NEW.id);
  END IF//
CREATE TRIGGER tb_store_current_upd AFTER UPDATE ON tb_store FOR EACH ROW
  IF (OLD.isBalance = 'Y') <> (NEW.isBalance = 'Y') OR OLD.part_no <> NEW.part_no THEN
    IF OLD.isBalance = 'Y' THEN
      DELETE FROM tb_store_current WHERE part_no = OLD.part_no;
    END IF;
    IF NEW.isBalance = 'Y' THEN
      INSERT INTO tb_store_current (part_no, id) VALUES (NEW.part_no, NEW.id);
    END IF;
  END IF//
CREATE TRIGGER tb_store_current_del AFTER DELETE ON tb_store FOR EACH ROW
  IF OLD.isBalance = 'Y' THEN
    DELETE FROM tb_store_current WHERE part_no = OLD.part_no;
  END IF//
DELIMITER ;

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

-- The steps of db/steps this database's layout holds: a new database has
-- every step there is when it is made, an existing one gets each step it lacks
-- and then its row.
CREATE TABLE tb_schema_step (
  step    INT          NOT NULL,
  name    VARCHAR(100) NOT NULL,
  applied DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (step)
) ENGINE=InnoDB;
