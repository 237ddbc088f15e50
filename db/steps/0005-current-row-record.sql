-- The record of each item's current row (tb_store_current and its triggers,
-- see db/schema.sql) takes over from the unique key on tb_store, whose checks
-- locked other items' rows. An unrecorded database may have the record
-- already (see 0001).
ALTER TABLE tb_store ADD KEY IF NOT EXISTS ix_store_balance (balance_key);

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

-- The current rows enter the record before the unique key that guarded them
-- goes.
INSERT IGNORE INTO tb_store_current (part_no, id) SELECT part_no, id FROM tb_store WHERE isBalance = 'Y';
ALTER TABLE tb_store DROP KEY IF EXISTS ux_store_one_balance;
