-- The low-stock count reads the current rows below the largest safety stock
-- through these keys. An unrecorded database may have them (see 0001).
ALTER TABLE tb_part ADD KEY IF NOT EXISTS ix_part_safety (safety_num);
ALTER TABLE tb_store
  ADD COLUMN IF NOT EXISTS low_balance INT AS (IF(isBalance = 'Y', balance, NULL)) PERSISTENT AFTER balance_key,
  ADD KEY IF NOT EXISTS ix_store_low_balance (low_balance);
