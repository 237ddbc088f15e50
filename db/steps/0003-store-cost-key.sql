-- Covers the average stock-in price, so a stock-out reads one run of the
-- index. An unrecorded database may have it (see 0001).
ALTER TABLE tb_store ADD KEY IF NOT EXISTS ix_store_part_cost (part_no, actions, min_qty, local_money);
