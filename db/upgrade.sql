-- Brings a database made by an earlier db/schema.sql to the current keys,
-- columns and triggers, and completes a new one. Each statement leaves what is
-- there already as it is, so it runs after the schema of a new installation
-- and at every start of an existing one (scripts/run).
USE verezover;

ALTER TABLE tb_part ADD KEY IF NOT EXISTS ix_part_safety (safety_num);
ALTER TABLE tb_store
  ADD COLUMN IF NOT EXISTS low_balance INT AS (IF(isBalance = 'Y', balance, NULL)) PERSISTENT AFTER balance_key,
  ADD KEY IF NOT EXISTS ix_store_balance (balance_key),
  ADD KEY IF NOT EXISTS ix_store_part_cost (part_no, actions, min_qty, local_money),
  ADD KEY IF NOT EXISTS ix_store_ori_bz (ori_bz),
  ADD KEY IF NOT EXISTS ix_store_low_balance (low_balance);

-- The code of each item that has a current-balance ('Y') row, and that row's
-- id, kept by the triggers below: its key makes a second 'Y' row of one item
-- impossible. A unique key on tb_store itself would do the same, but checking
-- it locks the neighbouring entries, other items' current rows, so appends to
-- items whose codes are neighbours would wait on each other; here each change
-- locks its own item's record only.
CREATE TABLE IF NOT EXISTS tb_store_current (
  part_no VARCHAR(30) NOT NULL,
  id      INT         NOT NULL,
  PRIMARY KEY (part_no)
) ENGINE=InnoDB;

DELIMITER //
CREATE TRIGGER IF NOT EXISTS tb_store_current_ins AFTER INSERT ON tb_store FOR EACH ROW
  IF NEW.isBalance = 'Y' THEN
    INSERT INTO tb_store_current (part_no, id) VALUES (NEW.part_no, NEW.id);
  END IF//
CREATE TRIGGER IF NOT EXISTS tb_store_current_upd AFTER UPDATE ON tb_store FOR EACH ROW
  IF (OLD.isBalance = 'Y') <> (NEW.isBalance = 'Y') OR OLD.part_no <> NEW.part_no THEN
    IF OLD.isBalance = 'Y' THEN
      DELETE FROM tb_store_current WHERE part_no = OLD.part_no;
    END IF;
    IF NEW.isBalance = 'Y' THEN
      INSERT INTO tb_store_current (part_no, id) VALUES (NEW.part_no, NEW.id);
    END IF;
  END IF//
CREATE TRIGGER IF NOT EXISTS tb_store_current_del AFTER DELETE ON tb_store FOR EACH ROW
  IF OLD.isBalance = 'Y' THEN
    DELETE FROM tb_store_current WHERE part_no = OLD.part_no;
  END IF//
DELIMITER ;

-- An older database: its current rows enter the record before the unique key
-- that guarded them goes.
INSERT IGNORE INTO tb_store_current (part_no, id) SELECT part_no, id FROM tb_store WHERE isBalance = 'Y';
ALTER TABLE tb_store DROP KEY IF EXISTS ux_store_one_balance;
